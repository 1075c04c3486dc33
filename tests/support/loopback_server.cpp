/*
 * Starts a python3 child process that runs a threaded HTTP server in the given folder on a free
 * loopback port, and learns the port from the first line the server prints. The script then writes
 * a "GET path" line to standard output for each request, and requests() collects those lines. The
 * destructor kills the child. url() gives a usable address only once the constructor has read the
 * port.
 */
#include "support/loopback_server.h"

LoopbackServer::LoopbackServer(const QString &root)
{
    m_process.setWorkingDirectory(root);
    // The -u flag and flush=True stop the port line and each GET line from waiting in Python's
    // buffer, so the waits below see them promptly. Binding to port 0 lets the system pick a free
    // port. Slicing off the ten characters of "/redirect/" turns "/redirect/a.xml" into the
    // location "/a.xml".
    m_process.start(QStringLiteral("python3"),
                    {QStringLiteral("-u"), QStringLiteral("-c"),
                     QStringLiteral("import http.server,socketserver,time\n"
                                    "class Q(http.server.SimpleHTTPRequestHandler):\n"
                                    "    def log_message(self,*a): pass\n"
                                    "    def do_GET(self):\n"
                                    "        print('GET '+self.path,flush=True)\n"
                                    "        if self.path.startswith('/redirect/'):\n"
                                    "            self.send_response(302)\n"
                                    "            self.send_header('Location','/'+self.path[10:])\n"
                                    "            self.send_header('Content-Length','0')\n"
                                    "            self.end_headers()\n"
                                    "            return\n"
                                    "        if self.path.startswith('/broken/'):\n"
                                    "            self.send_response(200)\n"
                                    "            self.send_header('Content-Length','100000')\n"
                                    "            self.end_headers()\n"
                                    "            self.wfile.write(b'<?xml version=\"1.0\"?>')\n"
                                    "            self.wfile.flush()\n"
                                    "            self.connection.close()\n"
                                    "            return\n"
                                    "        if self.path.startswith('/hangup/'):\n"
                                    "            self.connection.close()\n"
                                    "            return\n"
                                    "        if self.path.startswith('/endless/'):\n"
                                    "            self.send_response(200)\n"
                                    "            self.end_headers()\n"
                                    "            chunk=b'<a>'+b'x'*65536\n"
                                    "            try:\n"
                                    "                while True: self.wfile.write(chunk)\n"
                                    "            except OSError: pass\n"
                                    "            return\n"
                                    "        if self.path.startswith('/silent/'):\n"
                                    "            time.sleep(600)\n"
                                    "            return\n"
                                    "        return super().do_GET()\n"
                                    "socketserver.ThreadingTCPServer.daemon_threads=True\n"
                                    "s=socketserver.ThreadingTCPServer(('127.0.0.1',0),Q)\n"
                                    "print(s.server_address[1],flush=True)\n"
                                    "s.serve_forever()\n")});
    // The server prints its port before it starts serving. If nothing arrives within ten seconds,
    // m_port stays 0. readLine takes only that first line, so any GET lines already buffered
    // remain for requests().
    if (m_process.waitForReadyRead(10000))
        m_port = m_process.readLine().trimmed().toInt();
}

QStringList LoopbackServer::requests()
{
    // Waits in 200 ms slices until the server has been quiet for 200 ms, so requests made just
    // before the call have time to be logged.
    while (m_process.waitForReadyRead(200)) {
    }
    // m_seen keeps the whole output so far, so each call returns every request since the server
    // started, not only the new ones.
    m_seen += QString::fromUtf8(m_process.readAllStandardOutput());
    QStringList paths;
    // Lines without the "GET " prefix are skipped, and mid(4) drops the prefix from the rest.
    for (const QString &line : m_seen.split(u'\n', Qt::SkipEmptyParts))
        if (line.startsWith(QStringLiteral("GET ")))
            paths << line.mid(4).trimmed();
    return paths;
}

LoopbackServer::~LoopbackServer()
{
    // Kills the child, then waits up to five seconds for it to end before the QProcess is
    // destroyed. This also ends a handler still sleeping on a "/silent/" request.
    m_process.kill();
    m_process.waitForFinished(5000);
}

#pragma once

#include <QString>
#include <functional>

class BusyState;
class Controls;
class DocumentTables;
class MappingTables;
class WorkProgress;

// What a worker of the core (the import, the writer, the reader, the user's application) is
// given by the Workspace that runs it: the options, the tables, the mapping tables, the
// progress-and-cancel token, the busy state, and the few things of the workspace it may ask
// for. The workers never see the Workspace itself, nor the user: what they have to say goes
// into their report.
struct WorkContext
{
    Controls *controls = nullptr;
    DocumentTables *tables = nullptr;
    MappingTables *maps = nullptr;
    WorkProgress *progress = nullptr;
    BusyState *busy = nullptr;
    QString homeDir;
    QString outputFolder;                 // where a relative output name is written; empty: the working folder
    std::function<QString()> jpkTemplate; // the template of "Schemat XML"
    std::function<bool()> closing;        // the window is closing
};

#pragma once

#include <QHash>
#include <QWidget>

class DocumentTable;
class UserPort;
class QCheckBox;
class QLineEdit;

// "Faktura": the current invoice in one form. An edited control changes the pending record;
// "Zapisz" (or moving to another invoice) stores it, "Anuluj" drops the edits since.
class InvoiceForm : public QWidget
{
    Q_OBJECT
public:
    InvoiceForm(DocumentTable *table, UserPort *port, QWidget *parent = nullptr);

    QWidget *control(const QString &field) const { return m_controls.value(field); }
    // A field typed into and not left yet: keep stores its value in the record (false when the
    // value is refused: the message says so and the field shows the stored value again);
    // otherwise the typing is dropped.
    bool commitEdits(bool keep);

private:
    void refresh();
    void store(const QString &field, const QVariant &value);
    bool storeEdit(const QString &field, QLineEdit *edit);

    void setFrozen(bool frozen);

    DocumentTable *m_table;
    UserPort *m_port;
    bool m_frozen = false;
    QHash<QString, QWidget *> m_controls;
    bool m_refreshing = false;
    int m_checkColumn = 1; // where the description of P_106E_3 stands
};

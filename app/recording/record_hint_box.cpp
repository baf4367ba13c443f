#include "record_hint_box.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {
RecordHintHandler &handler()
{
    static RecordHintHandler h;
    return h;
}
} // namespace

void setRecordHintHandler(RecordHintHandler h) { handler() = std::move(h); }

void showRecordHint(const QString &title, const QString &text, bool withCancel)
{
    if (handler()) {
        handler()(title, text, withCancel);
        return;
    }
    QMessageBox box(QMessageBox::Information, title, text,
                    withCancel ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok, nullptr,
                    Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    box.setTextFormat(Qt::PlainText);
    box.button(QMessageBox::Ok)->setText(QCoreApplication::translate("RecordHint", "OK"));
    if (withCancel)
        box.button(QMessageBox::Cancel)->setText(QCoreApplication::translate("RecordHint", "Cancel"));
    box.exec();
}

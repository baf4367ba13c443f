#include "remote_cfg_message_presenter.h"

#include <QMessageBox>

namespace {

class ModalBoxPresenter : public RemoteCfgMessagePresenter {
public:
    void information(QWidget *parent, const QString &title, const QString &text) override
    {
        QMessageBox::information(parent, title, text, QMessageBox::Ok);
    }
};

RemoteCfgMessagePresenter *g_presenter = nullptr;

} // namespace

bool RemoteCfgMessagePresenter::question(QWidget *parent, const QString &title, const QString &text)
{
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
           == QMessageBox::Yes;
}

RemoteCfgMessagePresenter *RemoteCfgMessagePresenter::current()
{
    static ModalBoxPresenter modal;
    return g_presenter ? g_presenter : &modal;
}

void RemoteCfgMessagePresenter::set(RemoteCfgMessagePresenter *presenter)
{
    g_presenter = presenter;
}

#pragma once
// One configuration page outside the dialog, against the devsim, login, registry,
// presenter and waits of a DialogFixture: the host does for the page what the dialog does
// for its own. open() makes the store adopt the record, creates the page in a host window,
// then calls setChannel, setCapability (the record's capability copy) and requestConfig.
// Answers of the page's own record only reach it: each is offered to the page's waiting
// writes (deliverAnswer), then a good one is parsed by the store where it has a section
// for the code; a good answer of one of the page's refreshing reads calls the refresh the
// caller gave, a refused or unreadable one refreshes nothing and shows "Error" / "The
// device's answer could not be read" through the presenter.

#include "remotecfg_dialog_fixture.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

struct DKV_DEV_INFO;
class RemoteCfg_Widget;
class QWidget;

namespace remotecfg_test {

class RemoteCfgPageHost : public QObject {
    Q_OBJECT
public:
    // creates the page for the record under the host window
    using PageFactory = std::function<RemoteCfg_Widget *(DKV_DEV_INFO *device, QWidget *parent)>;
    // the page's refresh for a good answer of one of its refreshing reads (store parsed)
    using Refresh = std::function<void(int code, const QByteArray &text)>;

    explicit RemoteCfgPageHost(DialogFixture &fixture);
    ~RemoteCfgPageHost() override;

    // Opens the page for the record (the previous one closed first) and sends its reads;
    // the host window is shown at the dialog's size. Null when the factory made none.
    RemoteCfg_Widget *open(DKV_DEV_INFO *device, const PageFactory &create, const QList<int> &refreshCodes,
                           const Refresh &refresh, int channel = -1);
    // the same for a page class built as Page(device, parent)
    template <class Page>
    Page *open(DKV_DEV_INFO *device, const QList<int> &refreshCodes, const Refresh &refresh, int channel = -1)
    {
        return static_cast<Page *>(open(
            device, [](DKV_DEV_INFO *d, QWidget *parent) -> RemoteCfg_Widget * { return new Page(d, parent); },
            refreshCodes, refresh, channel));
    }
    // Ends the page's waiting writes without a box and deletes page and window.
    void close();

    RemoteCfg_Widget *page() const { return m_page; }
    QWidget *window() const { return m_window.get(); }
    DKV_DEV_INFO *device() const { return m_device; }

    // refreshes so far (since open), and a wait for more than `since` of them
    int refreshCount() const { return m_refreshes; }
    bool waitForRefresh(int since = 0, int timeoutMs = 15000);
    // "The device's answer could not be read" boxes so far (since open)
    int unreadableCount() const { return m_unreadable; }

    // Hands a made-up answer through the host's path, as the fixture routes a real one.
    void deliver(DKV_DEV_INFO *device, int code, int status, const QByteArray &text);

    // the host window as drawn (DialogFixture::grabWindow), saved as `name` when asked
    QImage grab(const QString &name = QString());

private:
    void onAnswer(DKV_DEV_INFO *device, int word, const QByteArray &text);

    DialogFixture &m_fixture;
    std::unique_ptr<QWidget> m_window;
    QPointer<RemoteCfg_Widget> m_page;
    DKV_DEV_INFO *m_device = nullptr;
    QList<int> m_refreshCodes;
    Refresh m_refresh;
    int m_refreshes = 0;
    int m_unreadable = 0;
};

} // namespace remotecfg_test

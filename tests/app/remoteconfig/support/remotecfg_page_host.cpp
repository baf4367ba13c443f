#include "remotecfg_page_host.h"

#include "dev_capability_manager.h"
#include "remote_cfg_message_presenter.h"
#include "remote_cfg_store.h"
#include "remote_cfg_widget.h"
#include "remote_config_setting.h"
#include "t_dev_capability_info.h"
#include "test_support.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>
#include <QtTest>

namespace remotecfg_test {

RemoteCfgPageHost::RemoteCfgPageHost(DialogFixture &fixture) : m_fixture(fixture)
{
    m_fixture.setAnswerListener(
        [this](DKV_DEV_INFO *device, int word, const QByteArray &text) { onAnswer(device, word, text); });
}

RemoteCfgPageHost::~RemoteCfgPageHost()
{
    m_fixture.setAnswerListener({});
    close();
}

void RemoteCfgPageHost::close()
{
    if (m_page)
        m_page->dropPendingWrites();
    m_window.reset();   // deletes the page with it
    m_page = nullptr;
    m_device = nullptr;
    m_refreshCodes.clear();
    m_refresh = nullptr;
}

RemoteCfg_Widget *RemoteCfgPageHost::open(DKV_DEV_INFO *device, const PageFactory &create,
                                          const QList<int> &refreshCodes, const Refresh &refresh, int channel)
{
    close();
    m_refreshes = 0;
    m_unreadable = 0;
    m_fixture.presenter().boxes.clear();
    m_fixture.presenter().questions.clear();

    // the store holds this record's answers only, as when the dialog is set up
    RemoteCfgStore::instance()->adoptDevice(device);

    m_window = std::make_unique<QWidget>();
    m_window->setWindowTitle(QStringLiteral("Page host"));
    auto *layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    m_page = create(device, m_window.get());
    if (!m_page) {
        m_window.reset();
        return nullptr;
    }
    layout->addWidget(m_page);
    m_device = device;
    m_refreshCodes = refreshCodes;
    m_refresh = refresh;

    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QSize size = RemoteConfigSetting::sizeForScreen(screen.width(), screen.height());
    m_window->resize(size);
    m_window->move(screen.x() + (screen.width() - size.width()) / 2,
                   screen.y() + (screen.height() - size.height()) / 2);
    m_window->show();
    QTest::qWaitForWindowExposed(m_window.get());

    // the capability copy the page keeps is the record's, as the dialog hands it over
    const TDevCapabilityInfo capability =
        device ? DevCapabilityManager::instance()->getCapability(device) : TDevCapabilityInfo{};
    m_page->setChannel(channel);
    m_page->setCapability(&capability);
    m_page->requestConfig(device);
    return m_page;
}

bool RemoteCfgPageHost::waitForRefresh(int since, int timeoutMs)
{
    return vantora::test::waitFor([&] { return m_refreshes > since; }, timeoutMs);
}

void RemoteCfgPageHost::deliver(DKV_DEV_INFO *device, int code, int status, const QByteArray &text)
{
    onAnswer(device, int((uint32_t(uint8_t(status)) << 24) | uint32_t(code)), text);
}

void RemoteCfgPageHost::onAnswer(DKV_DEV_INFO *device, int word, const QByteArray &text)
{
    // only the page's own record: another device's answer is not its business
    if (!m_page || !device || device != m_device)
        return;
    const int code = word & 0xFFFFFF;
    const int status = int(int8_t(uint32_t(word) >> 24));

    // a write's result belongs to the page whatever the code; once it settled a write it is
    // no read, even where the write carries the read's code (PPTP writes with 314)
    if (m_page->deliverAnswer(code, status))
        return;

    bool ok = status == 0;
    if (ok && RemoteCfgStore::dispatchedCodes().contains(code))
        ok = RemoteCfgStore::instance()->parseResponse(text.isNull() ? nullptr : text.constData(), code) >= 0;
    if (!m_refreshCodes.contains(code))
        return;
    if (!ok) {
        // the page keeps its values
        ++m_unreadable;
        RemoteCfgMessagePresenter::current()->information(m_window.get(), QStringLiteral("Error"),
                                                          QStringLiteral("The device's answer could not be read"));
        return;
    }
    if (m_refresh)
        m_refresh(code, text);
    ++m_refreshes;
}

QImage RemoteCfgPageHost::grab(const QString &name)
{
    return DialogFixture::grabWindow(m_window.get(), name);
}

} // namespace remotecfg_test

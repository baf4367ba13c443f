<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU" sourcelanguage="en">
<context>
    <name>AboutWidget</name>
    <message>
        <source>About</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>current Version:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Time:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>64bit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Version Detection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Download and install a new version</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>new version:%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(It is already the latest version)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>unknown error(%1)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>AddstrategyDlg</name>
    <message>
        <source>Add strategy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Strategy Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ok</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished">Отмена</translation>
    </message>
</context>
<context>
    <name>BatchPathDlg</name>
    <message>
        <source>BatchPathDlg</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>TextLabel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;&lt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&gt;&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open Directory</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>screenshot</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>video record</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>unknown</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save Path:%1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CCountDownDlg</name>
    <message>
        <source>CCountDownDlg</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Searching devices, please wait.....</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CDeviceManagement</name>
    <message>
        <source>CDeviceManagement</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CSysBasicConfig</name>
    <message>
        <source>CSysBasicConfig</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>System Language</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>【Restart to take effect】</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Video Output</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Play Mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>【Replay takes effect】</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hwaccel Mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>MultiThread Decode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hang up reminder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Long hang up preview alerts for 4G devices and low power devices</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>When enabled, an on-hook detection prompt will be performed on low-power or 4G devices, 
to avoid 4G traffic consumption and shortened device life,Only effective for cloud devices</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>NVR Fast Frame Type</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Network segment adaptation</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Device name synchronization OSD</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>After activating this feature, when you modify the device name, it will synchronize to the video OSD. When you modify the video OSD, it will synchronize to the device name.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>When you add a device after you start, the device IP is automatically modified</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Only valid for ZEL protocol</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OpenGL GPU Render</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Direct3D9 GPU Render</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Frame Image Render</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delay</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A Little Delay</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Real Time</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disable</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Dxva2 Hwaccel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enable</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All Frame</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Only I Frame</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hint</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>After shutting down,4G devices and low-power devices will no longer receive preview hang up reminders,                 
which may lead to a lot of 4G traffic consumption and reduced device life. Are you sure to shut down?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished">Отмена</translation>
    </message>
    <message>
        <source>Save failure</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save successfully</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CSysPathConfig</name>
    <message>
        <source>CSysPathConfig</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Manual Record Path</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Browse</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Screenshot Path</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Playback Backup Path</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>【Restart to take effect】</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hint</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The path address can not be empty</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The path is too long</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save failure</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save successfully</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CSysTimeConfig</name>
    <message>
        <source>CSysTimeConfig</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Synchronization interval</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(2-86400)s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Maximum time error permitted</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(2-300)s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Synchronization system time</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hint</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The sync interval input is incorrect. Please enter a correct value.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The Maximum time error permitted input is incorrect. Please enter a correct value.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save failure</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save successfully</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CSystemConfig</name>
    <message>
        <source>CSystemConfig</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Basic setting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Path setting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Time setting</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ComboRemindWidget</name>
    <message>
        <source>Purchase</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>D3DRender</name>
    <message>
        <source>Play failed, the current network is not strong</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DeviceManageWidget</name>
    <message>
        <source>Device Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Status</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Online</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Offline</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DeviceTreeModel</name>
    <message>
        <source>Local Device</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cloud Device</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DownloadDlg</name>
    <message>
        <source>Download</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Download failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Downloading...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The downloaded file is damaged</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Download complete</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The downloaded file cannot be run</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FloatingWindow</name>
    <message>
        <source>Vantora - Floating Window</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>LoginWidget</name>
    <message>
        <source>Local user login</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Platform user login</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vantora App QR code scanning </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(v8.3.2 and above)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Auto Login</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>UserName</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remember password </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Login</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished">Отмена</translation>
    </message>
    <message>
        <source>Scan code to login</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>View Help</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cloud UserName</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cloud Password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please enter the cloud platform registration account</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please enter your password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Whether to delete the user information?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Yes</source>
        <translation type="unfinished">Да</translation>
    </message>
    <message>
        <source>Login failed and the password was incorrect</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Logining...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rescan QR code</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Repair mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scan the code to log in using the APP</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Login with account and password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Click to refresh</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MainView</name>
    <message>
        <source>Hint</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The current graphics card performance may be too low, hardware acceleration has been disabled</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Close</source>
        <translation type="vanished">Закрыть</translation>
    </message>
    <message>
        <source>Main View</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Device Manage</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Local Video Playback</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Device Video Playback</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Record Schedule</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sys.Setting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>More features</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not Logged In</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hint</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Currently downloading, do you want to end the download and jump to the interface?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Yes</source>
        <translation type="unfinished">Да</translation>
    </message>
    <message>
        <source>No</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>RepairMode
%1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ModeTips</name>
    <message>
        <source>The current mode is repair mode. Non-professional operations may cause equipment errors. Please choose the operating mode carefully.(repair mode cannot log in to the cloud platform)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Do not remind again</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Repair mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Return to normal mode</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>OpenglRender</name>
    <message>
        <source>Play failed, the current network is not strong</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PromptWaiting_Dlg</name>
    <message>
        <source>Waiting window</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Uploading data, please wait...</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QCtmIPAddressEdit</name>
    <message>
        <source>Copy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Paste</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QNvrWebMessageBox</name>
    <message>
        <source>QNvrWebMessageBox</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished">Отмена</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Default</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QRCodeWidget</name>
    <message>
        <source>The QR code has expired</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scan code successfully, please confirm login in the app</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Logining...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>QR code loading failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>User cancels login</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Login failed</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QSysConfigLabel</name>
    <message>
        <source>QSysConfigLabel</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>RecordHint</name>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished">Отмена</translation>
    </message>
</context>
<context>
    <name>RecordWnd</name>
    <message>
        <source>Device offline (%1)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>RemoteCfg_Widget</name>
    <message>
        <source>Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Configuration failure</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Successe</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Configuration successe</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SingleApplication</name>
    <message>
        <source>Application Already Running</source>
        <translation>Приложение уже запущено</translation>
    </message>
    <message>
        <source>The application is already running.</source>
        <translation>Приложение уже запущено.</translation>
    </message>
    <message>
        <source>Do you want to close the existing process and start a new one?</source>
        <translation>Закрыть существующий процесс и запустить новый?</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Да</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Close Failed</source>
        <translation>Не удалось закрыть</translation>
    </message>
    <message>
        <source>Unable to close the existing process, please close it manually and try again.</source>
        <translation>Не удалось закрыть существующий процесс. Закройте его вручную и повторите попытку.</translation>
    </message>
    <message>
        <source>Startup Failed</source>
        <translation>Ошибка запуска</translation>
    </message>
    <message>
        <source>Unable to start new vantora, please try again later.
(If multiple attempts still fail, please restart your computer)</source>
        <translation>Не удалось запустить новый vantora, повторите попытку позже.
(Если несколько попыток не удались, перезагрузите компьютер)</translation>
    </message>
</context>
<context>
    <name>TActionWidget</name>
    <message>
        <source>TActionWidget</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>TextLabel</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ToolPage</name>
    <message>
        <source>Form</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Picture</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Control panel</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>UniversalListSelectorDialog</name>
    <message>
        <source>Strategy Choice</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please select a strategy:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished">Отмена</translation>
    </message>
</context>
<context>
    <name>UpdateContentWt</name>
    <message>
        <source>Update content:</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>UpgradeDlg</name>
    <message>
        <source>Upgrade</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ignore this version</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished">Отмена</translation>
    </message>
    <message>
        <source>New version</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>New version: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VantoraClientFunction</name>
    <message>
        <source>The version has stopped maintenance. Please go to &lt;a href=%1&gt;the official website&lt;/a&gt; to download the latest version</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VideoForm</name>
    <message>
        <source>Device wake up failure</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hint</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The device does not support audio!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close the talkback failed!</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VideoFormConsole</name>
    <message>
        <source>Drive away</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Record</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Intercom</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>sound</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Capture</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished">Закрыть</translation>
    </message>
</context>
<context>
    <name>VideoForm_D3D</name>
    <message>
        <source>Device wake up failure</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hint</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The device does not support audio!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close the talkback failed!</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ViewHelpDlg</name>
    <message>
        <source>ViewHelpDlg</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Account registered through Vantora APP:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cloud platform registration account</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1. Mobile phone number registration (enter mobile phone number);</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>2. Email registration (enter email);</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>3. WeChat registration (enter the user name, log in to Vantora APP through WeChat and click [My] to view the user name, enter the account management to set the password);</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>WebSocketClient</name>
    <message>
        <source>websocket invalid,modify failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>unknown error(%1),modify failed</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ZEL_Wait_Widge</name>
    <message>
        <source>Get System Config Information...</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>recordAddDevicesDlg</name>
    <message>
        <source>Add Record Device</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add Patrol Device</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished">Отмена</translation>
    </message>
    <message>
        <source>Hold down the CTRL key to select more, press CTRL+A to select all.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>IP/Cloud ID</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Type</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>State</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hint</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Only 20 devices are allowed to be added to a single strategy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The other strategy have been added!</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>recordAdvanceConfigDlg</name>
    <message>
        <source>Advanced Configuration</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save Policy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete the old video when it&apos;s full</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stop the video when it&apos;s full</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> File config</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Record Audio</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Single File time</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Min</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stream type</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save path</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished">Отмена</translation>
    </message>
    <message>
        <source>The path is too long to be stored</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Main stream</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sub stream</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hint</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please add at least one video save path</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>

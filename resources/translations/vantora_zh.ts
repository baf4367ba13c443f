<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en">
<context>
    <name>AboutWidget</name>
    <message>
        <source>About</source>
        <translation>关于</translation>
    </message>
    <message>
        <source>current Version:</source>
        <translation>当前版本：</translation>
    </message>
    <message>
        <source>Time:</source>
        <translation>时间：</translation>
    </message>
    <message>
        <source>64bit</source>
        <translation>64位</translation>
    </message>
    <message>
        <source>Version Detection</source>
        <translation>版本检测</translation>
    </message>
    <message>
        <source>Download and install a new version</source>
        <translation>下载并安装新版本</translation>
    </message>
    <message>
        <source>new version:%1</source>
        <translation>新版本：%1</translation>
    </message>
    <message>
        <source>(It is already the latest version)</source>
        <translation>（已是最新版本）</translation>
    </message>
    <message>
        <source>unknown error(%1)</source>
        <translation>未知错误(%1)</translation>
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
        <translation type="unfinished">取消</translation>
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
        <translation>打开目录</translation>
    </message>
    <message>
        <source>screenshot</source>
        <translation>截图</translation>
    </message>
    <message>
        <source>video record</source>
        <translation>录像</translation>
    </message>
    <message>
        <source>unknown</source>
        <translation>未知</translation>
    </message>
    <message>
        <source>Save Path:%1</source>
        <translation>保存路径：%1</translation>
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
        <translation>正在搜索设备，请稍候.....</translation>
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
        <translation>系统语言</translation>
    </message>
    <message>
        <source>【Restart to take effect】</source>
        <translation>【重启后生效】</translation>
    </message>
    <message>
        <source>Video Output</source>
        <translation>视频输出</translation>
    </message>
    <message>
        <source>Play Mode</source>
        <translation>播放模式</translation>
    </message>
    <message>
        <source>【Replay takes effect】</source>
        <translation>【重新播放后生效】</translation>
    </message>
    <message>
        <source>Hwaccel Mode</source>
        <translation>硬件加速模式</translation>
    </message>
    <message>
        <source>MultiThread Decode</source>
        <translation>多线程解码</translation>
    </message>
    <message>
        <source>Hang up reminder</source>
        <translation>挂机提醒</translation>
    </message>
    <message>
        <source>Long hang up preview alerts for 4G devices and low power devices</source>
        <translation>4G设备和低功耗设备长时间预览挂机提醒</translation>
    </message>
    <message>
        <source>When enabled, an on-hook detection prompt will be performed on low-power or 4G devices, 
to avoid 4G traffic consumption and shortened device life,Only effective for cloud devices</source>
        <translation>开启后，将对低功耗或4G设备进行挂机检测提示，
以避免消耗4G流量和缩短设备寿命，仅对云设备有效</translation>
    </message>
    <message>
        <source>NVR Fast Frame Type</source>
        <translation>NVR快放帧类型</translation>
    </message>
    <message>
        <source>Network segment adaptation</source>
        <translation>网段自适应</translation>
    </message>
    <message>
        <source>Device name synchronization OSD</source>
        <translation>设备名称同步OSD</translation>
    </message>
    <message>
        <source>After activating this feature, when you modify the device name, it will synchronize to the video OSD. When you modify the video OSD, it will synchronize to the device name.</source>
        <translation>开启此功能后，修改设备名称时将同步到视频OSD；修改视频OSD时将同步到设备名称。</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>保存</translation>
    </message>
    <message>
        <source>When you add a device after you start, the device IP is automatically modified</source>
        <translation>开启后添加设备时，自动修改设备IP</translation>
    </message>
    <message>
        <source>Only valid for ZEL protocol</source>
        <translation>仅对ZEL协议有效</translation>
    </message>
    <message>
        <source>OpenGL GPU Render</source>
        <translation>OpenGL GPU渲染</translation>
    </message>
    <message>
        <source>Direct3D9 GPU Render</source>
        <translation>Direct3D9 GPU渲染</translation>
    </message>
    <message>
        <source>Frame Image Render</source>
        <translation>帧图像渲染</translation>
    </message>
    <message>
        <source>Delay</source>
        <translation>延时</translation>
    </message>
    <message>
        <source>A Little Delay</source>
        <translation>较小延时</translation>
    </message>
    <message>
        <source>Real Time</source>
        <translation>实时</translation>
    </message>
    <message>
        <source>Disable</source>
        <translation>禁用</translation>
    </message>
    <message>
        <source>Dxva2 Hwaccel</source>
        <translation>Dxva2硬件加速</translation>
    </message>
    <message>
        <source>Enable</source>
        <translation>启用</translation>
    </message>
    <message>
        <source>All Frame</source>
        <translation>全帧</translation>
    </message>
    <message>
        <source>Only I Frame</source>
        <translation>仅I帧</translation>
    </message>
    <message>
        <source>Hint</source>
        <translation>提示</translation>
    </message>
    <message>
        <source>After shutting down,4G devices and low-power devices will no longer receive preview hang up reminders,                 
which may lead to a lot of 4G traffic consumption and reduced device life. Are you sure to shut down?</source>
        <translation>关闭后，4G设备和低功耗设备将不再有预览挂机提醒，
可能导致大量4G流量消耗并缩短设备寿命。确定要关闭吗？</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Save failure</source>
        <translation>保存失败</translation>
    </message>
    <message>
        <source>Save successfully</source>
        <translation>保存成功</translation>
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
        <translation>手动录像路径</translation>
    </message>
    <message>
        <source>Browse</source>
        <translation>浏览</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>打开</translation>
    </message>
    <message>
        <source>Screenshot Path</source>
        <translation>截图路径</translation>
    </message>
    <message>
        <source>Playback Backup Path</source>
        <translation>回放备份路径</translation>
    </message>
    <message>
        <source>【Restart to take effect】</source>
        <translation>【重启后生效】</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>保存</translation>
    </message>
    <message>
        <source>Hint</source>
        <translation>提示</translation>
    </message>
    <message>
        <source>The path address can not be empty</source>
        <translation>路径地址不能为空</translation>
    </message>
    <message>
        <source>The path is too long</source>
        <translation>路径过长</translation>
    </message>
    <message>
        <source>Save failure</source>
        <translation>保存失败</translation>
    </message>
    <message>
        <source>Save successfully</source>
        <translation>保存成功</translation>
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
        <translation>同步间隔</translation>
    </message>
    <message>
        <source>(2-86400)s</source>
        <translation>(2-86400)秒</translation>
    </message>
    <message>
        <source>Maximum time error permitted</source>
        <translation>允许的最大时间误差</translation>
    </message>
    <message>
        <source>(2-300)s</source>
        <translation>(2-300)秒</translation>
    </message>
    <message>
        <source>Synchronization system time</source>
        <translation>同步系统时间</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Hint</source>
        <translation>提示</translation>
    </message>
    <message>
        <source>The sync interval input is incorrect. Please enter a correct value.</source>
        <translation>同步间隔输入有误，请输入正确的值。</translation>
    </message>
    <message>
        <source>The Maximum time error permitted input is incorrect. Please enter a correct value.</source>
        <translation>允许的最大时间误差输入有误，请输入正确的值。</translation>
    </message>
    <message>
        <source>Save failure</source>
        <translation>保存失败</translation>
    </message>
    <message>
        <source>Save successfully</source>
        <translation>保存成功</translation>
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
        <translation>基本设置</translation>
    </message>
    <message>
        <source>Path setting</source>
        <translation>路径设置</translation>
    </message>
    <message>
        <source>Time setting</source>
        <translation>时间设置</translation>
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
        <translation>设备名称</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>地址</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>状态</translation>
    </message>
    <message>
        <source>Online</source>
        <translation>在线</translation>
    </message>
    <message>
        <source>Offline</source>
        <translation>离线</translation>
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
        <translation>下载</translation>
    </message>
    <message>
        <source>Download failed</source>
        <translation>下载失败</translation>
    </message>
    <message>
        <source>Downloading...</source>
        <translation>下载中...</translation>
    </message>
    <message>
        <source>The downloaded file is damaged</source>
        <translation>下载的文件已损坏</translation>
    </message>
    <message>
        <source>Download complete</source>
        <translation>下载完成</translation>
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
        <translation>Vantora - 浮动窗口</translation>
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
        <translation type="unfinished">取消</translation>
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
        <translation type="unfinished">是</translation>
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
        <translation type="unfinished">提示</translation>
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
        <translation type="vanished">关闭</translation>
    </message>
    <message>
        <source>Main View</source>
        <translation>主预览</translation>
    </message>
    <message>
        <source>Device Manage</source>
        <translation>设备管理</translation>
    </message>
    <message>
        <source>Local Video Playback</source>
        <translation>本地录像回放</translation>
    </message>
    <message>
        <source>Device Video Playback</source>
        <translation>设备录像回放</translation>
    </message>
    <message>
        <source>Record Schedule</source>
        <translation>录像计划</translation>
    </message>
    <message>
        <source>Sys.Setting</source>
        <translation>系统设置</translation>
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
        <translation type="unfinished">提示</translation>
    </message>
    <message>
        <source>Currently downloading, do you want to end the download and jump to the interface?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Yes</source>
        <translation type="unfinished">是</translation>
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
        <translation>等待窗口</translation>
    </message>
    <message>
        <source>Uploading data, please wait...</source>
        <translation>正在上传数据，请稍候...</translation>
    </message>
</context>
<context>
    <name>QCtmIPAddressEdit</name>
    <message>
        <source>Copy</source>
        <translation>复制</translation>
    </message>
    <message>
        <source>Paste</source>
        <translation>粘贴</translation>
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
        <translation>确定</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Default</source>
        <translation>默认</translation>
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
        <translation type="unfinished">确定</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished">取消</translation>
    </message>
</context>
<context>
    <name>RecordWnd</name>
    <message>
        <source>Device offline (%1)</source>
        <translation>设备离线 (%1)</translation>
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
        <translation>应用程序已在运行</translation>
    </message>
    <message>
        <source>The application is already running.</source>
        <translation>应用程序已经在运行。</translation>
    </message>
    <message>
        <source>Do you want to close the existing process and start a new one?</source>
        <translation>是否关闭现有进程并启动新的进程？</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>是</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Close Failed</source>
        <translation>关闭失败</translation>
    </message>
    <message>
        <source>Unable to close the existing process, please close it manually and try again.</source>
        <translation>无法关闭现有进程，请手动关闭后重试。</translation>
    </message>
    <message>
        <source>Startup Failed</source>
        <translation>启动失败</translation>
    </message>
    <message>
        <source>Unable to start new vantora, please try again later.
(If multiple attempts still fail, please restart your computer)</source>
        <translation>无法启动新的 vantora，请稍后重试。
（如果多次尝试仍然失败，请重新启动计算机）</translation>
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
        <translation>图片</translation>
    </message>
    <message>
        <source>Control panel</source>
        <translation>控制面板</translation>
    </message>
</context>
<context>
    <name>UniversalListSelectorDialog</name>
    <message>
        <source>Strategy Choice</source>
        <translation>策略选择</translation>
    </message>
    <message>
        <source>Please select a strategy:</source>
        <translation>请选择策略：</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
</context>
<context>
    <name>UpdateContentWt</name>
    <message>
        <source>Update content:</source>
        <translation>更新内容：</translation>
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
        <translation type="unfinished">取消</translation>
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
        <translation type="unfinished">提示</translation>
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
        <translation type="unfinished">关闭</translation>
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
        <translation type="unfinished">提示</translation>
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
        <translation>通过Vantora APP注册的账号：</translation>
    </message>
    <message>
        <source>Cloud platform registration account</source>
        <translation>云平台注册账号</translation>
    </message>
    <message>
        <source>1. Mobile phone number registration (enter mobile phone number);</source>
        <translation>1. 手机号注册（输入手机号）；</translation>
    </message>
    <message>
        <source>2. Email registration (enter email);</source>
        <translation>2. 邮箱注册（输入邮箱）；</translation>
    </message>
    <message>
        <source>3. WeChat registration (enter the user name, log in to Vantora APP through WeChat and click [My] to view the user name, enter the account management to set the password);</source>
        <translation>3. 微信注册（输入用户名，通过微信登录Vantora APP，点击[我的]查看用户名，进入账号管理设置密码）；</translation>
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
        <translation type="unfinished">取消</translation>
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
        <translation type="unfinished">提示</translation>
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
        <translation type="unfinished">保存</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished">取消</translation>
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
        <translation type="unfinished">提示</translation>
    </message>
    <message>
        <source>Please add at least one video save path</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>

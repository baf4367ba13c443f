<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en">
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
    <name>MainWindow</name>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
</context>
</TS>

<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU" sourcelanguage="en">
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
    <name>MainWindow</name>
    <message>
        <source>Close</source>
        <translation>Закрыть</translation>
    </message>
</context>
</TS>

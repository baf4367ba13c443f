<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="tr_TR" sourcelanguage="en">
<context>
    <name>SingleApplication</name>
    <message>
        <source>Application Already Running</source>
        <translation>Uygulama Zaten Çalışıyor</translation>
    </message>
    <message>
        <source>The application is already running.</source>
        <translation>Uygulama zaten çalışıyor.</translation>
    </message>
    <message>
        <source>Do you want to close the existing process and start a new one?</source>
        <translation>Mevcut işlemi kapatıp yenisini başlatmak istiyor musunuz?</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Evet</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>İptal</translation>
    </message>
    <message>
        <source>Close Failed</source>
        <translation>Kapatma Başarısız</translation>
    </message>
    <message>
        <source>Unable to close the existing process, please close it manually and try again.</source>
        <translation>Mevcut işlem kapatılamadı, lütfen elle kapatıp tekrar deneyin.</translation>
    </message>
    <message>
        <source>Startup Failed</source>
        <translation>Başlatma Başarısız</translation>
    </message>
    <message>
        <source>Unable to start new vantora, please try again later.
(If multiple attempts still fail, please restart your computer)</source>
        <translation>Yeni vantora başlatılamadı, lütfen daha sonra tekrar deneyin.
(Birkaç deneme yine başarısız olursa lütfen bilgisayarınızı yeniden başlatın)</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Close</source>
        <translation>Kapat</translation>
    </message>
</context>
</TS>

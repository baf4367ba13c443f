<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="tr_TR" sourcelanguage="en">
<context>
    <name>HelpDialog</name>
    <message>
        <source>HelpDialog</source>
        <translation>Yardım</translation>
    </message>
    <message>
        <source>Instructions for use:

1. Select the recording data directory and wait for the initialization to complete (preconditions for all operations)

2. Select the export save directory

3. Clip or manually set the export start time and end time, click to start exporting, and export the MP4 file

4. Click the date with the red dot in the calendar to start playing automatically

5. On the timeline, you can click the left mouse button to select the playback time, hold the left mouse button and drag to select the time, scroll the mouse wheel to zoom the timeline in and out, and hover the mouse to show the time under the pointer

6. After clicking the clip, press the right mouse button and drag to select the export time interval. Near the left and right edges of the clip area the mouse pointer changes its shape; clicking the clip button again, changing the playing date or starting an export cancels the clip drawing

7. Change the date to play, it will be automatically synchronized to the export start time and end time

8. Different log printing levels in the system settings will print different levels of logs. The higher the level, the more logs will be printed.

9. The default export directory in the system settings will be synchronized to the export save directory of the main interface every time the tool is started</source>
        <translation>Kullanım talimatları:

1. Kayıt verisi klasörünü seçin ve başlatmanın bitmesini bekleyin (tüm işlemlerin ön koşulu)

2. Dışa aktarma kayıt klasörünü seçin

3. Kırpın veya dışa aktarma başlangıç ve bitiş zamanını elle ayarlayın, dışa aktarmayı başlatın; MP4 dosyaları oluşturulur

4. Takvimde kırmızı noktalı tarihe tıklayın, oynatma kendiliğinden başlar

5. Zaman çizelgesinde sol tıklayarak oynatma zamanını seçebilir, sol tuşu basılı tutup sürükleyerek zaman seçebilir, fare tekerleğiyle çizelgeyi yakınlaştırıp uzaklaştırabilir, imleci üzerinde tutarak imleçteki zamanı görebilirsiniz

6. Kırp&apos;a tıkladıktan sonra sağ fare tuşuna basıp sürükleyerek dışa aktarma aralığını seçin. Kırpma alanının sol ve sağ kenarına yakın yerlerde imleç şekil değiştirir; Kırp düğmesine yeniden tıklamak, oynatma tarihini değiştirmek veya dışa aktarmayı başlatmak kırpma çizimini iptal eder

7. Oynatma tarihini değiştirdiğinizde dışa aktarma başlangıç ve bitiş zamanı kendiliğinden eşitlenir

8. Sistem ayarlarındaki günlük düzeyleri farklı düzeyde günlük yazar. Düzey ne kadar yüksekse o kadar çok günlük yazılır.

9. Sistem ayarlarındaki varsayılan dışa aktarma klasörü, araç her başlatıldığında ana penceredeki dışa aktarma kayıt klasörüne aktarılır</translation>
    </message>
</context>
<context>
    <name>Lumexa</name>
    <message>
        <source>Lumexa_%1</source>
        <translation>Lumexa_%1</translation>
    </message>
    <message>
        <source>The video card is being automatically detected...</source>
        <translation>Kayıt diski otomatik algılanıyor...</translation>
    </message>
    <message>
        <source>Just select the root directory of the video disc. 
Do not select the &apos;IPC_Log&apos; directory</source>
        <translation>Kayıt diskinin kök klasörünü seçmeniz yeterli. 
&apos;IPC_Log&apos; klasörünü seçmeyin</translation>
    </message>
    <message>
        <source>Switch Gun Channel</source>
        <translation>Sabit kanala geç</translation>
    </message>
    <message>
        <source>Switch Ball Channel</source>
        <translation>PTZ kanalına geç</translation>
    </message>
    <message>
        <source>Hint</source>
        <translation>Bilgi</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Evet</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Hayır</translation>
    </message>
    <message>
        <source>Exporting, stop exporting and exit?</source>
        <translation>Dışa aktarılıyor; dışa aktarma durdurulup çıkılsın mı?</translation>
    </message>
    <message>
        <source>Stop Export</source>
        <translation>Durdur</translation>
    </message>
    <message>
        <source>Start Export</source>
        <translation>Aktar</translation>
    </message>
    <message>
        <source>Unclip</source>
        <translation>İptal</translation>
    </message>
    <message>
        <source>Clip</source>
        <translation>Kırp</translation>
    </message>
    <message>
        <source>right mouse button press drag</source>
        <translation>Sağ tuşla sürükle</translation>
    </message>
    <message>
        <source>Playback error</source>
        <translation>Oynatma hatası</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Hata</translation>
    </message>
    <message>
        <source>Tip</source>
        <translation>Bilgi</translation>
    </message>
    <message>
        <source>Please select the recording data storage directory first, and wait for the initialization to succeed</source>
        <translation>Lütfen önce kayıt verisi klasörünü seçin ve başlatmanın bitmesini bekleyin</translation>
    </message>
    <message>
        <source>Please select the export storage directory first</source>
        <translation>Lütfen önce dışa aktarma kayıt klasörünü seçin</translation>
    </message>
    <message>
        <source>Are you sure you want to stop exporting?</source>
        <translation>Dışa aktarmayı durdurmak istediğinizden emin misiniz?</translation>
    </message>
    <message>
        <source>Recording export save path does not exist</source>
        <translation>Dışa aktarma kayıt yolu yok</translation>
    </message>
    <message>
        <source>Start time cannot be greater than end time</source>
        <translation>Başlangıç zamanı bitiş zamanından büyük olamaz</translation>
    </message>
    <message>
        <source>The export time cannot be less than 10s</source>
        <translation>Dışa aktarma süresi 10 sn&apos;den kısa olamaz</translation>
    </message>
    <message>
        <source>Export was successful</source>
        <translation>Dışa aktarma başarılı</translation>
    </message>
    <message>
        <source>Data error, export end</source>
        <translation>Veri hatası, dışa aktarma bitti</translation>
    </message>
    <message>
        <source>There is no recording data in the current time interval</source>
        <translation>Geçerli zaman aralığında kayıt verisi yok</translation>
    </message>
    <message>
        <source>MP4 file creation failed, export stopped</source>
        <translation>MP4 dosyası oluşturulamadı, dışa aktarma durdu</translation>
    </message>
    <message>
        <source>Failed to write MP4 file, stop exporting, please confirm whether the data is damaged or the space is enough</source>
        <translation>MP4 dosyası yazılamadı, dışa aktarma durdu; verinin bozuk olup olmadığını veya yeterli alan olup olmadığını kontrol edin</translation>
    </message>
    <message>
        <source>The device insertion has been detected and is being automatically recognized...</source>
        <translation>Cihaz takıldığı algılandı, otomatik tanınıyor...</translation>
    </message>
    <message>
        <source>The video card was not detected</source>
        <translation>Kayıt diski algılanmadı</translation>
    </message>
    <message>
        <source>Please select the video disc</source>
        <translation>Lütfen kayıt diskini seçin</translation>
    </message>
    <message>
        <source>The path of the recording data is too long</source>
        <translation>Kayıt verisinin yolu çok uzun</translation>
    </message>
    <message>
        <source>Loading data, please wait...</source>
        <translation>Veriler yükleniyor, lütfen bekleyin...</translation>
    </message>
    <message>
        <source>Data load path is empty</source>
        <translation>Veri yükleme yolu boş</translation>
    </message>
    <message>
        <source>data load failed, the current directory is not the recording data directory, please select the correct directory</source>
        <translation>Veri yüklenemedi, geçerli klasör kayıt verisi klasörü değil, lütfen doğru klasörü seçin</translation>
    </message>
    <message>
        <source>the current directory is not the recording data directory, please select the correct directory</source>
        <translation>geçerli klasör kayıt verisi klasörü değil, lütfen doğru klasörü seçin</translation>
    </message>
    <message>
        <source>SD card is being formatted</source>
        <translation>SD kart biçimlendiriliyor</translation>
    </message>
    <message>
        <source>Recording data status is abnormal</source>
        <translation>Kayıt verisi durumu anormal</translation>
    </message>
    <message>
        <source>No recordings found in the last two years</source>
        <translation>Son iki yılda kayıt bulunamadı</translation>
    </message>
    <message>
        <source>Operation too fast !</source>
        <translation>İşlem çok hızlı!</translation>
    </message>
    <message>
        <source>Please select a date with a video to play first</source>
        <translation>Lütfen önce oynatılacak kayıtlı bir tarih seçin</translation>
    </message>
    <message>
        <source>The current resolution is too low, and the software interface is not fully displayed</source>
        <translation>Ekran çözünürlüğü çok düşük, yazılım arayüzü tam görüntülenemiyor</translation>
    </message>
</context>
<context>
    <name>LumexaClass</name>
    <message>
        <source>Lumexa</source>
        <translation>Lumexa</translation>
    </message>
    <message>
        <source>selection</source>
        <translation>Seç</translation>
    </message>
    <message>
        <source>Export Path</source>
        <translation>Dışa aktarma yolu</translation>
    </message>
    <message>
        <source>Start Time</source>
        <translation>Başlangıç</translation>
    </message>
    <message>
        <source>End Time</source>
        <translation>Bitiş</translation>
    </message>
    <message>
        <source>Clip</source>
        <translation>Kırp</translation>
    </message>
    <message>
        <source>Start Export</source>
        <translation>Aktar</translation>
    </message>
    <message>
        <source>Video data disc:</source>
        <translation>Kayıt diski:</translation>
    </message>
    <message>
        <source>Start Loading</source>
        <translation>Yükle</translation>
    </message>
    <message>
        <source>tips</source>
        <translation>bilgi</translation>
    </message>
</context>
<context>
    <name>SystemConfigDialog</name>
    <message>
        <source>SystemConfigDialog</source>
        <translation>Sistem ayarları</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Dil</translation>
    </message>
    <message>
        <source>Log Level</source>
        <translation>Günlük düzeyi</translation>
    </message>
    <message>
        <source>Split Time</source>
        <translation>Bölme süresi</translation>
    </message>
    <message>
        <source>min</source>
        <translation>dk</translation>
    </message>
    <message>
        <source>Default Export Save Dir</source>
        <translation>Varsayılan aktarma klasörü</translation>
    </message>
    <message>
        <source>Browse</source>
        <translation>Gözat</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Kaydet</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Yok</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Hata</translation>
    </message>
    <message>
        <source>Debug</source>
        <translation>Hata ayıklama</translation>
    </message>
    <message>
        <source>All</source>
        <translation>Tümü</translation>
    </message>
    <message>
        <source>Hint</source>
        <translation>Bilgi</translation>
    </message>
    <message>
        <source>The default export save path cannot be empty</source>
        <translation>Varsayılan dışa aktarma yolu boş olamaz</translation>
    </message>
    <message>
        <source>The default export save path does not exist</source>
        <translation>Varsayılan dışa aktarma yolu yok</translation>
    </message>
    <message>
        <source>Save failed</source>
        <translation>Kaydedilemedi</translation>
    </message>
    <message>
        <source>Save successed</source>
        <translation>Kaydedildi</translation>
    </message>
</context>
<context>
    <name>VideoControlWidget</name>
    <message>
        <source>VideoControlWidget</source>
        <translation>Video kontrolü</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Oynat</translation>
    </message>
    <message>
        <source>Full Screen</source>
        <translation>Tam ekran</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Duraklat</translation>
    </message>
    <message>
        <source>Exit Full Screen</source>
        <translation>Tam ekrandan çık</translation>
    </message>
</context>
<context>
    <name>VideoExporThreadWorkFunc</name>
    <message>
        <source>Gun_Channel_</source>
        <translation>Sabit_Kanal_</translation>
    </message>
    <message>
        <source>Ball_Channel_</source>
        <translation>PTZ_Kanal_</translation>
    </message>
</context>
<context>
    <name>VideoWnd</name>
    <message>
        <source>VideoWnd</source>
        <translation>Video oynatma</translation>
    </message>
</context>
</TS>

<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU" sourcelanguage="en">
<context>
    <name>HelpDialog</name>
    <message>
        <source>HelpDialog</source>
        <translation>Справка</translation>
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
        <translation>Инструкция:

1. Выберите папку с записями и дождитесь окончания инициализации (без этого другие действия недоступны)

2. Выберите папку для сохранения экспорта

3. Выделите фрагмент или вручную задайте время начала и окончания экспорта, нажмите «Начать экспорт» — будут созданы файлы MP4

4. Нажмите в календаре на дату с красной точкой — воспроизведение начнётся автоматически

5. На шкале времени щелчок левой кнопкой мыши выбирает время воспроизведения, перетаскивание с нажатой левой кнопкой выбирает время, колесо мыши масштабирует шкалу, а при наведении показывается время под указателем

6. После нажатия «Фрагмент» нажмите правую кнопку мыши и протяните, чтобы выбрать интервал экспорта. У левого и правого краёв фрагмента указатель меняет форму; повторное нажатие кнопки «Фрагмент», смена даты воспроизведения или начало экспорта отменяют выделение

7. При смене даты воспроизведения время начала и окончания экспорта синхронизируются автоматически

8. Уровень журнала в настройках системы определяет, какие записи попадают в журнал. Чем выше уровень, тем больше записей.

9. Папка экспорта по умолчанию из настроек системы при каждом запуске программы подставляется в папку сохранения экспорта главного окна</translation>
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
        <translation>Автоматический поиск диска с записями...</translation>
    </message>
    <message>
        <source>Just select the root directory of the video disc. 
Do not select the &apos;IPC_Log&apos; directory</source>
        <translation>Выберите корневую папку диска с записями. 
Не выбирайте папку &apos;IPC_Log&apos;</translation>
    </message>
    <message>
        <source>Switch Gun Channel</source>
        <translation>Переключить на фиксированный канал</translation>
    </message>
    <message>
        <source>Switch Ball Channel</source>
        <translation>Переключить на поворотный канал</translation>
    </message>
    <message>
        <source>Hint</source>
        <translation>Подсказка</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Да</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Нет</translation>
    </message>
    <message>
        <source>Exporting, stop exporting and exit?</source>
        <translation>Идёт экспорт. Остановить экспорт и выйти?</translation>
    </message>
    <message>
        <source>Stop Export</source>
        <translation>Стоп</translation>
    </message>
    <message>
        <source>Start Export</source>
        <translation>Экспорт</translation>
    </message>
    <message>
        <source>Unclip</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Clip</source>
        <translation>Фрагмент</translation>
    </message>
    <message>
        <source>right mouse button press drag</source>
        <translation>Протяните ПКМ</translation>
    </message>
    <message>
        <source>Playback error</source>
        <translation>Ошибка воспроизведения</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Ошибка</translation>
    </message>
    <message>
        <source>Tip</source>
        <translation>Подсказка</translation>
    </message>
    <message>
        <source>Please select the recording data storage directory first, and wait for the initialization to succeed</source>
        <translation>Сначала выберите папку с записями и дождитесь окончания инициализации</translation>
    </message>
    <message>
        <source>Please select the export storage directory first</source>
        <translation>Сначала выберите папку для сохранения экспорта</translation>
    </message>
    <message>
        <source>Are you sure you want to stop exporting?</source>
        <translation>Остановить экспорт?</translation>
    </message>
    <message>
        <source>Recording export save path does not exist</source>
        <translation>Папка сохранения экспорта не существует</translation>
    </message>
    <message>
        <source>Start time cannot be greater than end time</source>
        <translation>Время начала не может быть позже времени окончания</translation>
    </message>
    <message>
        <source>The export time cannot be less than 10s</source>
        <translation>Длительность экспорта не может быть меньше 10 с</translation>
    </message>
    <message>
        <source>Export was successful</source>
        <translation>Экспорт выполнен</translation>
    </message>
    <message>
        <source>Data error, export end</source>
        <translation>Ошибка данных, экспорт завершён</translation>
    </message>
    <message>
        <source>There is no recording data in the current time interval</source>
        <translation>В выбранном интервале нет записей</translation>
    </message>
    <message>
        <source>MP4 file creation failed, export stopped</source>
        <translation>Не удалось создать файл MP4, экспорт остановлен</translation>
    </message>
    <message>
        <source>Failed to write MP4 file, stop exporting, please confirm whether the data is damaged or the space is enough</source>
        <translation>Не удалось записать файл MP4, экспорт остановлен. Проверьте, не повреждены ли данные и достаточно ли места</translation>
    </message>
    <message>
        <source>The device insertion has been detected and is being automatically recognized...</source>
        <translation>Обнаружено подключение устройства, идёт автоматическое распознавание...</translation>
    </message>
    <message>
        <source>The video card was not detected</source>
        <translation>Диск с записями не обнаружен</translation>
    </message>
    <message>
        <source>Please select the video disc</source>
        <translation>Выберите диск с записями</translation>
    </message>
    <message>
        <source>The path of the recording data is too long</source>
        <translation>Слишком длинный путь к записям</translation>
    </message>
    <message>
        <source>Loading data, please wait...</source>
        <translation>Загрузка данных, подождите...</translation>
    </message>
    <message>
        <source>Data load path is empty</source>
        <translation>Путь загрузки данных пуст</translation>
    </message>
    <message>
        <source>data load failed, the current directory is not the recording data directory, please select the correct directory</source>
        <translation>Ошибка загрузки данных: в текущей папке нет записей, выберите правильную папку</translation>
    </message>
    <message>
        <source>the current directory is not the recording data directory, please select the correct directory</source>
        <translation>В текущей папке нет записей, выберите правильную папку</translation>
    </message>
    <message>
        <source>SD card is being formatted</source>
        <translation>Идёт форматирование SD-карты</translation>
    </message>
    <message>
        <source>Recording data status is abnormal</source>
        <translation>Неверное состояние записей</translation>
    </message>
    <message>
        <source>No recordings found in the last two years</source>
        <translation>За последние два года записей не найдено</translation>
    </message>
    <message>
        <source>Operation too fast !</source>
        <translation>Слишком быстро!</translation>
    </message>
    <message>
        <source>Please select a date with a video to play first</source>
        <translation>Сначала выберите дату с записями</translation>
    </message>
    <message>
        <source>The current resolution is too low, and the software interface is not fully displayed</source>
        <translation>Разрешение экрана слишком низкое, окно программы отображается не полностью</translation>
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
        <translation>Выбор</translation>
    </message>
    <message>
        <source>Export Path</source>
        <translation>Папка экспорта</translation>
    </message>
    <message>
        <source>Start Time</source>
        <translation>Начало</translation>
    </message>
    <message>
        <source>End Time</source>
        <translation>Конец</translation>
    </message>
    <message>
        <source>Clip</source>
        <translation>Фрагмент</translation>
    </message>
    <message>
        <source>Start Export</source>
        <translation>Экспорт</translation>
    </message>
    <message>
        <source>Video data disc:</source>
        <translation>Диск с записями:</translation>
    </message>
    <message>
        <source>Start Loading</source>
        <translation>Загрузить</translation>
    </message>
    <message>
        <source>tips</source>
        <translation>Подсказка</translation>
    </message>
</context>
<context>
    <name>SystemConfigDialog</name>
    <message>
        <source>SystemConfigDialog</source>
        <translation>Настройки системы</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Язык</translation>
    </message>
    <message>
        <source>Log Level</source>
        <translation>Уровень журнала</translation>
    </message>
    <message>
        <source>Split Time</source>
        <translation>Длит. файла</translation>
    </message>
    <message>
        <source>min</source>
        <translation>мин</translation>
    </message>
    <message>
        <source>Default Export Save Dir</source>
        <translation>Папка экспорта</translation>
    </message>
    <message>
        <source>Browse</source>
        <translation>Обзор</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Сохранить</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Нет</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Ошибка</translation>
    </message>
    <message>
        <source>Debug</source>
        <translation>Отладка</translation>
    </message>
    <message>
        <source>All</source>
        <translation>Все</translation>
    </message>
    <message>
        <source>Hint</source>
        <translation>Подсказка</translation>
    </message>
    <message>
        <source>The default export save path cannot be empty</source>
        <translation>Папка экспорта по умолчанию не может быть пустой</translation>
    </message>
    <message>
        <source>The default export save path does not exist</source>
        <translation>Папка экспорта по умолчанию не существует</translation>
    </message>
    <message>
        <source>Save failed</source>
        <translation>Ошибка сохранения</translation>
    </message>
    <message>
        <source>Save successed</source>
        <translation>Сохранено</translation>
    </message>
</context>
<context>
    <name>VideoControlWidget</name>
    <message>
        <source>VideoControlWidget</source>
        <translation>Управление видео</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Воспроизвести</translation>
    </message>
    <message>
        <source>Full Screen</source>
        <translation>Во весь экран</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Пауза</translation>
    </message>
    <message>
        <source>Exit Full Screen</source>
        <translation>Выйти из полноэкранного режима</translation>
    </message>
</context>
<context>
    <name>VideoExporThreadWorkFunc</name>
    <message>
        <source>Gun_Channel_</source>
        <translation>Фикс_канал_</translation>
    </message>
    <message>
        <source>Ball_Channel_</source>
        <translation>Пов_канал_</translation>
    </message>
</context>
<context>
    <name>VideoWnd</name>
    <message>
        <source>VideoWnd</source>
        <translation>Воспроизведение</translation>
    </message>
</context>
</TS>

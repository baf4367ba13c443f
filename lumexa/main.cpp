// Entry of the export tool: one main window, run until it closes.

#include "lumexa.h"
#include "program_dir.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    app.setWindowIcon(QIcon(ProgramDir() + QStringLiteral("/Skin/Lumexo/Export.ico")));
    int result;
    {
        Lumexa window;
        window.show();
        result = app.exec();
    }
    return result;
}

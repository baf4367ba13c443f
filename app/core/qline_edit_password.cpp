#include "qline_edit_password.h"

#include "app_globals.h"

#include <QFile>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRegularExpression>

QLineEditPassword::QLineEditPassword(QWidget *parent) : QLineEdit(parent)
{
    setEchoMode(QLineEdit::Password);
    m_eyeButton = new QPushButton(this);
    m_eyeButton->setCheckable(true);
    m_eyeButton->setCursor(Qt::PointingHandCursor);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch();
    layout->addWidget(m_eyeButton);
    connect(m_eyeButton, &QPushButton::toggled, this, [this](bool checked) {
        setEchoMode(checked ? QLineEdit::Normal : QLineEdit::Password);
    });
    // Read by absolute path: the process's current directory is left alone.
    const QString sheet = loadStyleSheet(appRootDir);
    if (!sheet.isEmpty())
        setStyleSheet(sheet);
}

QString QLineEditPassword::loadStyleSheet(const QString &programDir)
{
    QFile f(programDir + QStringLiteral("/QLineEditPasswordStyle.qss"));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    QString sheet = QString::fromUtf8(f.readAll());
    // Relative URLs were resolved against the program directory as the current
    // directory; keep that meaning without changing the current directory.
    static const QRegularExpression rel(QStringLiteral("url\\(\\s*([\"']?)(?![/\"':]|[A-Za-z]:)"));
    sheet.replace(rel, QStringLiteral("url(\\1") + programDir + QLatin1Char('/'));
    return sheet;
}

#pragma once

#include <QLineEdit>

class QPushButton;

// A password line edit with a toggle button at its right edge that shows or hides the
// typed characters. Its looks come from "QLineEditPasswordStyle.qss" in the program
// directory.
class QLineEditPassword : public QLineEdit
{
    Q_OBJECT
public:
    explicit QLineEditPassword(QWidget *parent = nullptr);

    QPushButton *eyeButton() const { return m_eyeButton; }

    // The style sheet text for the edit: the file's content with its relative image
    // URLs made absolute under the program directory; empty when the file is missing.
    static QString loadStyleSheet(const QString &programDir);

private:
    QPushButton *m_eyeButton = nullptr;
};

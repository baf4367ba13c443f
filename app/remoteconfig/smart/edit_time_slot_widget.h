#pragma once
// The editor of one time slot of a factory's time-slot table: a start and an end time,
// checked against the other slots of the same schedule column before they go into the
// cell, or the slot emptied. Modal; one per click, deleted when it closes. Its warnings
// go through the configuration pages' message presenter. GUI thread only.

#include "drop_shadow_widget.h"

#include <QTime>

class AL_ItemWidgetFactory;
class QLabel;
class QPushButton;
class QTimeEdit;

class EditTimeSlotWidget : public DropShadowWidget {
    Q_OBJECT

public:
    EditTimeSlotWidget(QWidget *cell, AL_ItemWidgetFactory *factory);

    QTimeEdit *startEdit() const { return m_startEdit; }
    QTimeEdit *endEdit() const { return m_endEdit; }
    QPushButton *okButton() const { return m_okButton; }
    QPushButton *closeSlotButton() const { return m_closeSlotButton; }
    QPushButton *closeButton() const { return m_closeButton; }

public slots:
    void onbtnOkClicked();
    void onbtnCloseSlotClicked();
    void onbtnCloseclicked();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void createControls();
    void setupControls();
    void layoutControls();
    void warn(const QString &text);

    QLabel *m_titleLabel = nullptr;
    QTimeEdit *m_startEdit = nullptr;
    QLabel *m_dashLabel = nullptr;
    QTimeEdit *m_endEdit = nullptr;
    QPushButton *m_okButton = nullptr;
    QPushButton *m_closeSlotButton = nullptr;
    QPushButton *m_closeButton = nullptr;
    QWidget *m_cell = nullptr;
    AL_ItemWidgetFactory *m_factory = nullptr;
};

#pragma once
// Edits a video channel's SIP ID of the recorder's GB28181 page: the page loads one table row,
// OK checks the length and hands the id to the page, which refuses one another entry
// holds. Nothing is sent from here; the page's Apply sends every id. Top level, shown
// without blocking; the message line keeps a refusal until Cancel or Close. GUI thread only.

#include "drop_shadow_widget.h"
#include "gb28181_sip_id_form.h"

struct GbSipIdEntry;
class QSysCnfGB28181Setting;

class GB28181EditVideoChnDlg : public DropShadowWidget
{
    Q_OBJECT
public:
    explicit GB28181EditVideoChnDlg(QWidget *parent);

    void setEntry(GbSipIdEntry *entry, int row, int number);
    // from the frame size; the page calls it on every refresh
    void layoutControls();
    int row() const { return m_nRow; }
    int number() const { return m_nNumber; }
    const GbSipIdForm &form() const { return m_form; }

public slots:
    void onbtnCloseclicked();
    void onbtnOkClicked();
    void onbtnCancleClicked();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QSysCnfGB28181Setting *m_pPage;
    GbSipIdForm m_form;
    int m_nRow = 0;
    int m_nNumber = 0;
};

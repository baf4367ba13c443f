#pragma once
// The recorder's time page (item 3): the 2505 answer and the date formats the recorder
// offers. The zone, clock and daylight-saving controls and Apply come later; until then it
// keeps and shows the last good answer. GUI thread only.

#include <QByteArray>
#include <QWidget>

class CNVRConfig;
class NvrAnswerView;
class QComboBox;

class QSysCnfTimeSetting : public QWidget
{
    Q_OBJECT
public:
    QSysCnfTimeSetting(int itemId, QWidget *parent);

    void refresh();
    // four date formats, or six for a recorder with the extended list; selects the first
    void setDateFormats(bool extended);
    void parseTimeConfig(const char *text);
    int pageId() const { return m_nPageId; }
    QByteArray lastAnswer() const;
    QComboBox *dateFormatBox() const { return m_cbxDateFormate; }

private:
    int m_nPageId;
    CNVRConfig *m_pNvrConfig;
    QComboBox *m_cbxDateFormate;
    NvrAnswerView *m_view;
};

#pragma once
// The parsed PTZ configuration answer (201) of one device: the serial line settings of
// its PTZ head and the functions its presets trigger. Held by the configuration dialog
// (RemoteConfigSetting::ptzConfig), filled by RemoteConfigSetting::parsePtzConfig, read by
// the two PTZ pages. Texts are the answer's attribute values (the answer read as Latin-1),
// empty until an answer carried them.

#include <QList>
#include <QString>

// one FunctionConfig element
struct TPtzFunctionInfo {
    QString FunctionName;   // the function key, such as "ScanBegin"
    QString PresetNumber;
    QString Function;
};

struct TPtzConfigInfo {
    QString Protocol;
    QString ComPort;
    QString BaudRate;
    QString DataBits;
    QString StopBits;
    QString Verify;
    QString FlowControl;
    QString BootAction;
    // the FunctionConfig entries of AdvanceConfig, in answer order; a parse appends
    QList<TPtzFunctionInfo> FunctionList;
};

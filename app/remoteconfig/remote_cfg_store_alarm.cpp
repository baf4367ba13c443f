// The alarm configuration answer (800) into the AlarmConfig section: the input alarm
// and the motion detection groups with their arming schedules.

#include "remote_cfg_store.h"
#include "remote_cfg_time_spans.h"
#include "remote_cfg_xml.h"

using RemoteCfgXml::text;

namespace {

bool is(const QDomElement &e, const char *tag)
{
    return e.tagName() == QLatin1String(tag);
}

void readOutputAction(const QDomElement &e, TAlarmOutputActionValues *v)
{
    v->Enable = text(e, "Enable");
    v->PortIndex = text(e, "PortIndex");
    v->ChannelType = text(e, "ChannelType");
    v->TriggerType = text(e, "TriggerType");
    v->Duration = text(e, "Duration");
}

void readInputAction(const QDomElement &action, TInputAlarmGroup *g)
{
    for (QDomElement e = action.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (is(e, "AlarmOutputAction")) {
            readOutputAction(e, &g->AlarmOutputAction);
        } else if (is(e, "PTZAction")) {
            g->PTZAction.Enable = text(e, "Enable");
            g->PTZAction.ActionType = text(e, "ActionType");
            for (QDomElement p = e.firstChildElement(); !p.isNull(); p = p.nextSiblingElement()) {
                if (!is(p, "PresetPosition"))
                    continue;
                g->PresetPosition.Interval = text(p, "Interval");
                g->PresetPosition.Duration = text(p, "Duration");
                for (QDomElement pos = p.firstChildElement(); !pos.isNull(); pos = pos.nextSiblingElement())
                    if (is(pos, "PTZPosition"))
                        g->PresetPosition.PositionIndex = text(pos, "PositionIndex");
            }
        }
    }
}

void readMotionAction(const QDomElement &action, TMotionDetectAlarmGroup *g)
{
    for (QDomElement e = action.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (is(e, "AlarmOutputAction")) {
            readOutputAction(e, &g->AlarmOutputAction);
        } else if (is(e, "PTZAction")) {
            g->PTZAction.Enable = text(e, "Enable");
            g->PTZAction.ActionType = text(e, "ActionType");
            for (QDomElement w = e.firstChildElement(); !w.isNull(); w = w.nextSiblingElement()) {
                if (!is(w, "PositionWalk"))
                    continue;
                g->PositionWalk.Interval = text(w, "Interval");
                g->PositionWalk.WalkCount = text(w, "WalkCount");
                for (QDomElement pos = w.firstChildElement(); !pos.isNull(); pos = pos.nextSiblingElement())
                    if (is(pos, "PTZPosition"))
                        g->PositionWalk.PositionIndex = text(pos, "PositionIndex");
            }
        }
    }
}

void readInputAlarm(const QDomElement &input, TAlarmConfigSection *s)
{
    for (QDomElement ch = input.firstChildElement(); !ch.isNull(); ch = ch.nextSiblingElement()) {
        // port and channel type go back unchanged in the page's write: without them the
        // channel is not taken, its schedule and actions included
        if (!is(ch, "AlarmChannel") || !ch.hasAttribute("PortIndex") || !ch.hasAttribute("ChannelType"))
            continue;
        TInputAlarmGroup &g = s->InputAlarm;
        g.PortIndex = text(ch, "PortIndex");
        g.ChannelType = text(ch, "ChannelType");
        g.TriggerType = text(ch, "TriggerType");
        g.Enable = text(ch, "Enable");
        for (QDomElement e = ch.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
            if (is(e, "EnableTimeList"))
                RemoteCfgTimeSpans::read(e, &s->InputAlarmTimeSpans, "input alarm");
            else if (is(e, "AlarmAction"))
                readInputAction(e, &g);
        }
    }
}

void readMotionDetect(const QDomElement &motion, TAlarmConfigSection *s)
{
    TMotionDetectAlarmGroup &g = s->MotionDetectAlarm;
    g.Enable = text(motion, "Enable");
    g.BlockCount = text(motion, "BlockCount");
    g.BlockConfig = text(motion, "BlockConfig");
    g.Sensitivity = text(motion, "Sensitivity");
    g.AlarmThreshold = text(motion, "AlarmThreshold");
    g.DayNightSwitch = text(motion, "DayNightSwitch");
    g.NightSensitivity = text(motion, "NightSensitivity");
    g.NightAlarmThreshold = text(motion, "NightAlarmThreshold");
    g.NightStartTime = text(motion, "NightStartTime");
    g.NightEndTime = text(motion, "NightEndTime");
    for (QDomElement e = motion.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (is(e, "EnableTimeList"))
            RemoteCfgTimeSpans::read(e, &s->MotionDetectTimeSpans, "motion detection");
        else if (is(e, "AlarmAction"))
            readMotionAction(e, &g);
    }
}

} // namespace

int RemoteCfgStore::dealAlarmConfigXml(const char *answer, int)
{
    QDomDocument doc;
    if (!RemoteCfgXml::load(answer, &doc) ||
        !(RemoteCfgXml::hasRoot(doc, "AlarmConfig") || RemoteCfgXml::hasRoot(doc, "AlarmConfig1")))
        return -1;
    const QDomElement root = doc.documentElement();
    if (root.firstChild().isNull())
        return -2;
    for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (is(e, "InputAlarm"))
            readInputAlarm(e, &AlarmConfig);
        else if (is(e, "MotionDetectAlarm"))
            readMotionDetect(e, &AlarmConfig);
    }
    return 0;
}

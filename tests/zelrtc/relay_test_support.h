#pragma once
// Fixtures of the relay tests: a zelrtc_peer process driven over its standard input and
// output, and a signalling broker that carries offers, answers and TURN messages between
// two of them and answers offers as the signalling server does.

#include "cloud_token.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTest>

#include <functional>

#ifndef ZELRTC_PEER_PATH
#error ZELRTC_PEER_PATH must name the zelrtc_peer program
#endif

inline const QByteArray kRelaySecret = "relay-test-secret";

// The CA file of the relay server under test; the peers trust it.
inline QByteArray &relayCaFile()
{
    static QByteArray file;
    return file;
}

inline QByteArray relayToken(const QByteArray &subject, qint64 lifetime = 3600)
{
    return CloudToken::make(kRelaySecret, subject,
                            QDateTime::currentSecsSinceEpoch() + lifetime);
}

class PeerProcess : public QObject {
public:
    // args: the program's arguments (a wrapper such as "ip netns exec" runs the peer)
    explicit PeerProcess(const QByteArray &name, const QString &program = ZELRTC_PEER_PATH,
                         const QStringList &args = {})
        : m_name(name)
    {
        m_proc.setProcessChannelMode(QProcess::SeparateChannels);
        QObject::connect(&m_proc, &QProcess::readyReadStandardOutput, this, [this] { read(); });
        m_proc.start(program, args);
        m_proc.waitForStarted(5000);
    }
    ~PeerProcess() override
    {
        if (qEnvironmentVariableIsSet("ZELRTC_TEST_DUMP"))
            for (const QByteArray &l : m_lines)
                qDebug("%s: %s", m_name.constData(), l.constData());
        if (m_proc.state() != QProcess::NotRunning) {
            m_proc.write("quit\n");
            if (!m_proc.waitForFinished(5000))
                m_proc.kill();
            m_proc.waitForFinished(2000);
        }
    }

    const QByteArray &name() const { return m_name; }
    // Ends the program; its exit code (-1 when it did not end) and standard error.
    int finish(QByteArray *errors = nullptr, int timeoutMs = 20000)
    {
        m_proc.write("quit\n");
        const bool done = m_proc.waitForFinished(timeoutMs);
        if (errors)
            *errors = m_proc.readAllStandardError();
        return done && m_proc.exitStatus() == QProcess::NormalExit ? m_proc.exitCode() : -1;
    }
    // Lines after "<ms> ": "event 1 0 -", "signal 1 bob {...}", ...
    const QList<QByteArray> &lines() const { return m_lines; }
    std::function<void(const QByteArray &)> onLine;

    void write(const QByteArray &cmd) { m_proc.write(cmd + '\n'); }

    // Runs a command and waits for its result line; INT_MIN when none came.
    int run(const QByteArray &cmd, int timeoutMs = 5000)
    {
        const int from = m_lines.size();
        write(cmd);
        const QByteArray key = "rc " + cmd.split(' ').value(0) + ' ';
        int value = INT_MIN;
        waitFor([&](const QByteArray &l) {
            if (!l.startsWith(key))
                return false;
            value = l.mid(key.size()).toInt();
            return true;
        }, timeoutMs, from);
        return value;
    }

    // Waits for a line (from index from) that the predicate accepts; its index or -1.
    int waitFor(const std::function<bool(const QByteArray &)> &pred, int timeoutMs, int from = 0)
    {
        QElapsedTimer t;
        t.start();
        int i = from;
        for (;;) {
            for (; i < m_lines.size(); ++i)
                if (pred(m_lines[i]))
                    return i;
            if (t.elapsed() > timeoutMs)
                return -1;
            QTest::qWait(2);
        }
    }
    int waitLine(const QByteArray &prefix, int timeoutMs, int from = 0)
    {
        return waitFor([&](const QByteArray &l) { return l.startsWith(prefix); }, timeoutMs, from);
    }
    int find(const QByteArray &prefix, int from = 0) const
    {
        for (int i = from; i < m_lines.size(); ++i)
            if (m_lines[i].startsWith(prefix))
                return i;
        return -1;
    }
    // The events in order: "0", "5", ...
    QList<int> events(int from = 0) const
    {
        QList<int> out;
        for (int i = from; i < m_lines.size(); ++i)
            if (m_lines[i].startsWith("event "))
                out << m_lines[i].split(' ').value(1).toInt();
        return out;
    }
    QByteArray eventLine(int event, int from = 0) const
    {
        const int i = find("event " + QByteArray::number(event) + ' ', from);
        return i < 0 ? QByteArray() : m_lines[i];
    }

    // Sets up the engine for a user, relay only (no candidate of this machine is ever
    // offered), with the relay server's CA trusted.
    bool setUp(const QByteArray &user, const QList<QByteArray> &extraProps = {})
    {
        if (run("prop 0 " + user) != 0 || run("prop 5 2") != 0 || run("prop 1 debug") != 0)
            return false;
        if (!relayCaFile().isEmpty() && run("prop 60 " + relayCaFile()) != 0)
            return false;
        for (const QByteArray &p : extraProps)
            if (run("prop " + p) != 0)
                return false;
        run("logs 1");
        return run("startup") == 0 && run("init") == 0;
    }

private:
    void read()
    {
        m_partial += m_proc.readAllStandardOutput();
        int nl;
        while ((nl = m_partial.indexOf('\n')) >= 0) {
            QByteArray l = m_partial.left(nl);
            m_partial.remove(0, nl + 1);
            const int sp = l.indexOf(' ');
            l = sp >= 0 ? l.mid(sp + 1) : l;
            m_lines << l;
            if (onLine)
                onLine(l);
        }
    }

    QByteArray m_name;
    QProcess m_proc;
    QByteArray m_partial;
    QList<QByteArray> m_lines;
};

// Carries signalling between a caller and an answerer.
class SignalBroker {
public:
    SignalBroker(PeerProcess &caller, PeerProcess &answerer) : m_caller(caller), m_answerer(answerer)
    {
        caller.onLine = [this](const QByteArray &l) { fromCaller(l); };
        answerer.onLine = [this](const QByteArray &l) { fromAnswerer(l); };
    }
    ~SignalBroker()
    {
        m_caller.onLine = nullptr;
        m_answerer.onLine = nullptr;
    }
    QList<QJsonObject> offers;
    QList<QJsonObject> answers;
    bool forwardAnswers = true;
    // Trickled P2P candidates (type 3), both ways.
    bool forwardCandidates = true;
    QList<QJsonObject> candidates;
    // Rewrites an offer before the answerer sees it (tests of bad relay lists).
    std::function<void(QJsonObject &)> editOffer;

private:
    static bool signal(const QByteArray &l, int &type, QByteArray &json)
    {
        if (!l.startsWith("signal "))
            return false;
        const QList<QByteArray> w = l.split(' ');
        type = w.value(1).toInt();
        json = l.mid(l.indexOf(' ', l.indexOf(' ', 7) + 1) + 1);
        return true;
    }
    void fromCaller(const QByteArray &l)
    {
        int type = 0;
        QByteArray json;
        if (!signal(l, type, json))
            return;
        QJsonObject o = QJsonDocument::fromJson(json).object();
        if (type == 1) {
            offers << o;
            // the signalling server's receipt, then the offer to the peer
            QJsonObject data{{"receipt", o.value("receipt")},
                             {"caller_relay_id", o.value("caller_relay_id")},
                             {"called_relay_id", o.value("called_relay_id")}};
            m_caller.write("offer " +
                           QJsonDocument(QJsonObject{{"error", 0x40000}, {"data", data}})
                               .toJson(QJsonDocument::Compact));
            if (editOffer)
                editOffer(o);
            m_answerer.write("offer " + QJsonDocument(o).toJson(QJsonDocument::Compact));
        } else if (type == 4) {
            m_answerer.write("turn " + json);
        } else if (type == 3 && forwardCandidates) {
            candidates << QJsonDocument::fromJson(json).object();
            m_answerer.write("candidates " + json);
        }
    }
    void fromAnswerer(const QByteArray &l)
    {
        int type = 0;
        QByteArray json;
        if (!signal(l, type, json))
            return;
        if (type == 2) {
            answers << QJsonDocument::fromJson(json).object();
            if (forwardAnswers)
                m_caller.write("answer " + json);
        } else if (type == 4) {
            m_caller.write("turn " + json);
        } else if (type == 3 && forwardCandidates) {
            candidates << QJsonDocument::fromJson(json).object();
            m_caller.write("candidates " + json);
        }
    }
    PeerProcess &m_caller;
    PeerProcess &m_answerer;
};

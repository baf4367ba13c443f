#pragma once
// One LAN port of a recorder as its network page keeps it, and the reading of the
// recorder's network answer (2005): "LANConfig" for the first port and the shared fields,
// "NetworkLanMode" for the two-address mode, "LAN1Config" for the second port. Texts
// longer than a field are cut on a character boundary. Pure functions, any thread.

#include <QString>

struct LanPortRecord {
    int dhcp;
    char ipAddress[64];
    char netmask[64];
    char gateway[64];
    char macAddress[32];
    int mtu;                 // first port only
    int conflictSelfAdapt;
};

// All zero, as a port before any answer.
void clearLanPort(LanPortRecord *port);
// Copies UTF-8 text into a field of `size` bytes, cut so that no character is split.
void copyLanText(char *field, int size, const QByteArray &utf8);

struct LanAnswer {
    bool hasLan = false, hasMode = false, hasLan2 = false;
    LanPortRecord lan1{}, lan2{};
    // LANConfig texts shown as they came (a missing attribute is empty)
    QString dns1, dns2, mtuText, cloudId, login;
    int mode = 0;
    int defaultGateway = 0;
};

// False when the text is not well-formed XML or carries none of the three elements.
bool readLanAnswer(const char *xml, LanAnswer *out);

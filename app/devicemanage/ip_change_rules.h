#pragma once
// The address rules and helpers shared by the IP change dialogs of searched devices.

#include "devkora.h"

#include <QString>
#include <QVector>

#include <cstdint>

struct DKV_DEV_INFO;
struct OsAdapter;
class QLineEdit;
class QWidget;

namespace ipchange {

// The dotted IPv4 form the address edits accept (each part 0-255, no sign or spaces).
bool isIPv4Text(const QString &text);
// Address and gateway lie in one subnet under the mask.
bool sameSubnet(const QString &ip, const QString &gateway, const QString &mask);
// The host part of the address under the mask is neither all zeros nor all ones.
bool hostPartValid(const QString &ip, const QString &mask);

// Writes a text into a 64-byte entry field: at most 63 bytes of its UTF-8 form, never a
// split character, always terminated.
void storeText(char (&field)[64], const QString &text);

// The network block of an entry with DHCP off and the given address, mask and gateway.
void setStaticAddress(__NetSDK_IPC_ENTRYV2 &entry, const QString &ip, const QString &mask,
                      const QString &gateway);
// Copies the entry's whole network block into the record's.
void copyNetBlock(DKV_DEV_INFO &record, const __NetSDK_IPC_ENTRYV2 &entry);

// One adapter address as the batch dialog proposes from.
struct AdapterSlot {
    QString ip, mask, gateway;
};
enum { kAdapterSlots = 32 };
// 32 slots: every IPv4 address of every adapter in order with its mask and the
// gateway of the adapter's default route; slots whose address is not in `local` are
// emptied. With DEFAULT_CONFIG/LanAdapters set, the configured pairs are the adapters.
QVector<AdapterSlot> getAdapterAddressList();
QVector<AdapterSlot> adapterAddressList(const QVector<OsAdapter> &adapters,
                                        const QMap<QString, uint32_t> &gateways,
                                        const QVector<QString> &localAddresses);

// Upper bound of the devices one run re-addresses (the host numbers of a /24 less the
// network, gateway and broadcast addresses).
enum { kMaxDevices = 253 };

} // namespace ipchange

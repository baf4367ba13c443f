#pragma once
// Builds and reads the JSON signalling messages (offer, answer, candidates, TURN) that
// the host carries to the peer, and the signalling server's replies and configuration.
// Engine thread only.

#include "zelrtc.h"
#include "zelrtc_config.h"

#include <cjson/cJSON.h>

#include <map>
#include <string>
#include <vector>

namespace zelrtc {

class SignalingExchange {
public:
    SignalingExchange() = default;
    virtual ~SignalingExchange();

    void SetExternalSender(ZELRTC_SendSignalCallback send, ZELRTC_GetExtensionCallback getExt,
                           ZELRTC_OnExtensionCallback onExt, void *user);

    int SendOffer(void *handle, int receipt, const std::string &id, const std::string &peerRouting,
                  const std::string &callerRelayId, const std::string &calledRelayId,
                  const std::string &sdp, int peerNetwork, const std::vector<RelayNode> *relays,
                  const std::string &relayToken, int relayKeyIndex,
                  const ZELRTC_MediaMetadata *metadata, int metadataCount, bool disableP2P,
                  bool alwaysTcp, std::vector<RelayNode> *readBack, int rtcGroups);
    int SendAnswer(void *handle, const std::string &id, const std::string &peerRouting,
                   const std::string &callerRelayId, const std::string &calledRelayId,
                   const std::string &sdp, const std::vector<RelayNode> *relays,
                   const ZELRTC_MediaMetadata *metadata, int metadataCount);
    int SendCandidates(void *handle, const std::string &id, const std::string &calledRelayId,
                       const std::string &peerRouting, const std::string &candidates);
    int SendTURN(void *handle, const std::string &id, const std::string &calledRelayId,
                 const std::string &peerRouting, int peerNetwork, std::vector<RelayNode> &relays,
                 const std::string &relayToken, int relayKeyIndex);
    void Post(void *handle, uint8_t type, const char *text, unsigned length, const char *peerId,
              const char *peerRouting);

    int OnOffer(const char *text, size_t length, const std::string &peerRouting, int flag,
                void *handle);
    int OnAnswer(const char *text, size_t length, void *handle);
    int OnCandidate(const char *text, size_t length, void *handle);
    int OnTURN(const char *text, size_t length, int flag, void *handle);
    int OnConfig(const std::string &text);

    void AddRelayList(const std::vector<RelayNode> &relays, cJSON *message, int peerNetwork);
    void AddRelayList(const std::vector<RelayNode> &relays, cJSON *message);
    void AddRelay(cJSON *array, const RelayNode &node);
    void GetRelayList(const cJSON *message, std::vector<RelayNode> &relays, bool log,
                      bool cacheDomains);
    void AddMediaMetadata(cJSON *message, const ZELRTC_MediaMetadata *metadata, int count);

    // Offers sent whose signalling server receipt has not arrived yet.
    bool IsOfferPending(int receipt) const { return m_pendingOffers.count(receipt) != 0; }

private:
    struct Reply {
        bool isReply = false;
        int error = 0;
    };
    int finishAndSend(cJSON *msg, void *handle, uint8_t type, const std::string &id,
                      const std::string &peerRouting, const char *what, const char *printError);
    void addExtension(cJSON *msg, void *handle, uint8_t type, const std::string &id);
    int onReply(const cJSON *msg, int module, int event, const char *okLog, const char *failLog,
                void *handle);

    ZELRTC_SendSignalCallback m_send = nullptr;
    ZELRTC_GetExtensionCallback m_getExtension = nullptr;
    ZELRTC_OnExtensionCallback m_onExtension = nullptr;
    void *m_user = nullptr;
    std::map<int, void *> m_pendingOffers;
};

// The text of a JSON object with the values of secret keys ("token", "relay_token")
// replaced by "***", for log lines.
std::string RedactedJson(const cJSON *object);

} // namespace zelrtc

#pragma once
// Where the broker's services are and how the feed paces its streams. The hosts, client ids
// and the sign-in success page belong to the build's configuration: they are read from the
// settings store (section "Broker") with placeholder defaults, so tests and the demo point
// the feed at the fake broker on loopback.

#include <string>

class CSettingsStore;

inline constexpr const char* BROKER_SECTION = "Broker";

struct BrokerSettings
{
    std::string gatewayHost = "broker-gateway-not-configured.invalid";             // "GatewayHost"
    std::string streamingHost = "broker-streaming-not-configured.invalid";         // "StreamingHost"
    std::string simLogonHost = "broker-sim-logon-not-configured.invalid";          // "SimLogonHost"
    std::string liveLogonHost = "broker-logon-not-configured.invalid";             // "LiveLogonHost"
    std::string simClientId = "00000000000000000000000000000000";                  // "SimClientId"
    std::string liveClientId = "00000000000000000000000000000000";                 // "LiveClientId"
    std::string signInSuccessPage = "https://signin-page-not-configured.invalid/"; // "SignInSuccessPage"
    int port = 443;          // "Port": every HTTPS service of the broker
    int streamingPort = 443; // "StreamingPort": the streaming host; "Port" when not set

    // Pacing of the stream supervisor ("Broker" values of the same names).
    int supervisorCycleMs = 250;   // "SupervisorCycleMs": one cycle of the supervisor
    int streamCheckCycles = 41;    // "StreamCheckCycles": streams are checked every this many cycles
    int silenceLimitSeconds = 45;  // "SilenceLimitSeconds": a stream quiet longer than this is stale
    int failureResetSeconds = 600; // "FailureResetSeconds": failures this far apart start counting anew
    int resubscribePauseMs = 5000; // "ResubscribePauseMs": between dropping and re-creating subscriptions
    int quickEndSeconds = 60;      // "QuickEndSeconds": a websocket task shorter than this ended quickly
    int segmentRetrySeconds = 30;  // "SegmentRetrySeconds": a refused price segment is sent again after
    // "StreamQueueBytes": stream messages received and not yet dispatched may hold this many bytes;
    // the connection waits while they would hold more.
    int streamQueueBytes = 64 * 1024 * 1024;
};

// Reads the section; absent values keep the defaults above.
BrokerSettings LoadBrokerSettings(const CSettingsStore& settings);

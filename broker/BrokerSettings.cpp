/*
 * Fills a BrokerSettings from one section of the settings store. The struct starts with its
 * defaults, and a lookup hands in the member's present value as the fallback, so an absent entry
 * changes nothing; the streaming port alone falls back on another member.
 */
#include "broker/BrokerSettings.h"

#include "platform/system/Settings.h"

BrokerSettings LoadBrokerSettings(const CSettingsStore& settings)
{
    BrokerSettings out;
    auto text = [&](const char* name, std::string& value)
    { value = settings.GetProfileString(BROKER_SECTION, name, value); };
    text("GatewayHost", out.gatewayHost);
    text("StreamingHost", out.streamingHost);
    text("SimLogonHost", out.simLogonHost);
    text("LiveLogonHost", out.liveLogonHost);
    text("SimClientId", out.simClientId);
    text("LiveClientId", out.liveClientId);
    text("SignInSuccessPage", out.signInSuccessPage);
    out.port = settings.GetProfileInt(BROKER_SECTION, "Port", out.port);
    // Must follow the read of "Port": with Port stored as 8443 and no StreamingPort, both become
    // 8443.
    out.streamingPort = settings.GetProfileInt(BROKER_SECTION, "StreamingPort", out.port);
    auto number = [&](const char* name, int& value)
    { value = settings.GetProfileInt(BROKER_SECTION, name, value); };
    number("SupervisorCycleMs", out.supervisorCycleMs);
    number("StreamCheckCycles", out.streamCheckCycles);
    number("SilenceLimitSeconds", out.silenceLimitSeconds);
    number("FailureResetSeconds", out.failureResetSeconds);
    number("ResubscribePauseMs", out.resubscribePauseMs);
    number("QuickEndSeconds", out.quickEndSeconds);
    number("SegmentRetrySeconds", out.segmentRetrySeconds);
    number("StreamQueueBytes", out.streamQueueBytes);
    return out;
}

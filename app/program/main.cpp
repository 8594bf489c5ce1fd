// Starts the program: the application object with the real services, then
// the message loop until the main frame closes.

#include "app/KVChartApp.h"
#include "broker/BrokerTime.h"

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    // The process's time zone is set while no other thread exists: setting it later would
    // race with the clock reads of the threads already running.
    UseExchangeTimeZone();
    CKVChartApp app(MakeProgramServices());
    app.SetCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    return AfxWinMain();
}

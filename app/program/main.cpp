// Starts the program: the application object with the real services, then
// the message loop until the main frame closes.

#include "app/KVChartApp.h"

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    CKVChartApp app(MakeProgramServices());
    app.SetCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    return AfxWinMain();
}

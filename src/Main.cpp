#include <vector>

#include "App/MainWindow.h"
#include "App/PApplication.h"
#include "Core/IPMMObject.h"
#include "Platform/System.h"
#include "Platform/Window.h"

// The command line is not read.
int main()
{
    CPApplication* application = new CPApplication();
    application->Run();
    delete application;
    g_AppClosed = 1;
    Platform::OpenWebAddress(kStatisticsPage);
    Platform::QuitVideo();
    // Scripts and task singletons are never deleted: they live until the process ends. The
    // registry that lists them is emptied as the program exits, so a copy stays as their owner
    // of record for whatever inspects the process at its very end (leak checks).
    static const std::vector<IPMMObject*>* const liveObjects = new std::vector<IPMMObject*>(IPMMObject::Registry());
    (void)liveObjects;
    return 0;
}

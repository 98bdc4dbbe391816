/*
 * Runs the application to its end, marks it closed, opens a web address, then shuts video down.
 */
#include "App/MainWindow.h"
#include "App/PApplication.h"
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
    return 0;
}

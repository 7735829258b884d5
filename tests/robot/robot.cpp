// The robot as a command: plays a user of another program's dialogs, one verb at a time.
//   robot [--timeout MS] [--pid PID] VERB [ARGS]...
// Every wait gives up after the time-out (60 s unless set); --timeout may also come between
// verbs, to change it for the verbs after it.
// Verbs (a window found by wait or waitclass becomes the current window):
//   start "COMMAND LINE"   start a program; later waits look only at its windows
//   wait CAPTION           wait for a visible window with this caption
//   waitclass CLASS        wait for a visible window of this class (#32770: a dialog)
//   caption                print the current window's caption
//   expectcaption TEXT     fail unless the caption is TEXT
//   text ID                print the text of control ID
//   expect ID TEXT         wait until control ID shows TEXT; fail when it does not
//   expectpos ID N         wait until progress bar ID stands at N
//   type ID TEXT           type TEXT into control ID, character by character
//   settext ID TEXT        replace the text of control ID (a paste)
//   click ID               click button ID
//   key enter|escape       press the key in the control with the focus
//   close                  close the current window through its system menu
//   gone                   wait until the current window has closed
//   rect                   print the current window's place as WIDTHxHEIGHT+LEFT+TOP
//   exitcode N             wait for the started program's end; fail unless it returned N
//   signal NAME            set the named event (waits until a program has made it)
// Exit code 0 when every step passed, 1 when one failed, 2 for a malformed command.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "Robot.h"
#include "rtl/win/Handles.h"

namespace {

class EUsage : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TScript {
public:
    TScript(int argc, char** argv) : args_(argv + 1, argv + argc) {}

    int Run()
    {
        ReadOptions();
        while (next_ < args_.size())
            Step(Take("verb"));
        return 0;
    }

private:
    void ReadOptions()
    {
        while (next_ < args_.size() && args_[next_].rfind("--", 0) == 0) {
            const std::string option = Take("option");
            if (option == "--timeout")
                Step(option);
            else if (option == "--pid")
                processId_ = static_cast<DWORD>(Number(Take("process id")));
            else
                throw EUsage("unknown option " + option);
        }
    }

    void Step(const std::string& verb)
    {
        if (verb == "--timeout")
            robot_ = TRobot(static_cast<DWORD>(Number(Take("milliseconds"))));
        else if (verb == "start")
            Start(Take("command line"));
        else if (verb == "wait")
            current_ = robot_.WaitForWindow({processId_, Take("caption"), "", current_});
        else if (verb == "waitclass")
            current_ = robot_.WaitForWindow({processId_, "", Take("class"), current_});
        else if (verb == "caption")
            Print(robot_.Text(Current()));
        else if (verb == "expectcaption")
            ExpectCaption(Take("caption"));
        else if (verb == "text")
            Print(robot_.ControlText(Current(), Id()));
        else if (verb == "expect") {
            const int id = Id();
            robot_.ExpectControlText(Current(), id, Take("text"));
        } else if (verb == "expectpos") {
            const int id = Id();
            ExpectPosition(id, Number(Take("position")));
        } else if (verb == "type") {
            const int id = Id();
            robot_.Type(Current(), id, Take("text"));
        } else if (verb == "settext") {
            const int id = Id();
            robot_.SetText(Current(), id, Take("text"));
        } else if (verb == "click")
            robot_.Click(Current(), Id());
        else if (verb == "key")
            robot_.PressKey(Current(), Key(Take("key")));
        else if (verb == "close")
            robot_.Close(Current());
        else if (verb == "gone")
            robot_.WaitUntilGone(Current());
        else if (verb == "rect")
            PrintRect();
        else if (verb == "signal")
            Signal(Take("event name"));
        else if (verb == "exitcode")
            ExpectExitCode(Number(Take("exit code")));
        else
            throw EUsage("unknown verb " + verb);
    }

    void Start(const std::string& commandLine)
    {
        const TStartedProgram program = StartProgram(commandLine);
        process_.Reset(program.Process);
        processId_ = program.ProcessId;
    }

    void ExpectCaption(const std::string& expected)
    {
        const std::string caption = robot_.Text(Current());
        if (caption != expected)
            throw ERobotError("caption is \"" + caption + "\", expected \"" + expected + "\"");
    }

    void ExpectPosition(int id, long expected)
    {
        int position = -1;
        try {
            robot_.WaitUntil([&] { return (position = robot_.ProgressPosition(Current(), id)) == expected; }, "");
        } catch (const ERobotError&) {
            throw ERobotError("progress bar stands at " + std::to_string(position) + ", expected " +
                              std::to_string(expected));
        }
    }

    void ExpectExitCode(long expected)
    {
        if (!process_)
            throw EUsage("exitcode needs a program started by start");
        if (WaitForSingleObject(process_.Get(), robot_.TimeoutMs()) != WAIT_OBJECT_0)
            throw ERobotError("the program did not end");
        DWORD code = 0;
        GetExitCodeProcess(process_.Get(), &code);
        if (code != static_cast<DWORD>(expected))
            throw ERobotError("the program ended with " + std::to_string(code) + ", expected " +
                              std::to_string(expected));
    }

    void Signal(const std::string& name)
    {
        TKernelHandle event;
        robot_.WaitUntil(
            [&] {
                event.Reset(OpenEventA(EVENT_MODIFY_STATE, FALSE, name.c_str()));
                return static_cast<bool>(event);
            },
            "the event " + name);
        if (!SetEvent(event.Get()))
            throw ERobotError("cannot set the event " + name);
    }

    void PrintRect()
    {
        RECT area = {};
        GetWindowRect(Current(), &area);
        std::printf("%ldx%ld+%ld+%ld\n", area.right - area.left, area.bottom - area.top, area.left, area.top);
    }

    static void Print(const std::string& text) { std::printf("%s\n", text.c_str()); }

    static WORD Key(const std::string& name)
    {
        static const std::map<std::string, WORD> keys = {{"enter", VK_RETURN}, {"escape", VK_ESCAPE}, {"tab", VK_TAB}};
        const auto found = keys.find(name);
        if (found == keys.end())
            throw EUsage("unknown key " + name);
        return found->second;
    }

    HWND Current() const
    {
        if (!current_)
            throw EUsage("no current window: wait for one first");
        return current_;
    }

    std::string Take(const char* what)
    {
        if (next_ >= args_.size())
            throw EUsage(std::string("missing ") + what);
        return args_[next_++];
    }

    int Id() { return static_cast<int>(Number(Take("control id"))); }

    static long Number(const std::string& text)
    {
        char* end = nullptr;
        const long value = std::strtol(text.c_str(), &end, 10);
        if (text.empty() || *end)
            throw EUsage("not a number: " + text);
        return value;
    }

    std::vector<std::string> args_;
    size_t next_ = 0;
    TRobot robot_;
    DWORD processId_ = 0;
    HWND current_ = nullptr;
    TKernelHandle process_;
};

}  // namespace

int main(int argc, char** argv)
{
    try {
        return TScript(argc, argv).Run();
    } catch (const EUsage& error) {
        std::fprintf(stderr, "robot: %s\n", error.what());
        return 2;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "robot: %s\n", error.what());
        return 1;
    }
}

// The real `velora lua` with the shipped application package: a script opens a system dialog, presses
// its confirm button through the event system and checks what ran.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace velora {
namespace {

namespace fs = std::filesystem;

struct Outcome {
    int code = -1;
    std::string out;  // stdout and stderr together
};

// The executable with its output on one pipe; the scripts here are short, so reading to the end is the wait.
Outcome Velora(const std::vector<std::string>& args) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeFds[1], 1);
        ::dup2(pipeFds[1], 2);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        std::vector<char*> argv{const_cast<char*>(VELORA_EXE)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(VELORA_EXE, argv.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    Outcome r;
    char buf[4096];
    for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;) r.out.append(buf, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

class UiEndToEnd : public ::testing::Test {
protected:
    UiEndToEnd() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root = fs::temp_directory_path() / ("velora-ui-e2e-" + std::string(info->name()) + "-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
    }
    ~UiEndToEnd() override {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    std::string Script(const std::string& text) const {
        const fs::path file = root / "script.lua";
        std::ofstream(file) << text;
        return file.string();
    }
    std::vector<std::string> Lua(std::vector<std::string> rest) const {
        std::vector<std::string> args{"lua", "--app", VELORA_APP_PACKAGE, "--data", (root / "data").string(),
                                      "--screen", "1080x1920"};
        args.insert(args.end(), rest.begin(), rest.end());
        return args;
    }
    fs::path root;
};

TEST_F(UiEndToEnd, AScriptOpensAConfirmDialogPressesConfirmAndSeesTheActionRun) {
    const std::string script = Script(R"(
        local ui = GameManager.Instance.uiMar
        assert(ui == CSUIManager.Instance, "the manager host carries the UI manager")
        local ran = {}
        ui:OpenConfirCancleDialog("Leave the story?", function() ran[#ran + 1] = "confirm" end,
                                  function() ran[#ran + 1] = "cancel" end, "", "", "")
        coroutine.yield()
        local dialog = ui.UI_RootUp:Find("MessageDialog")
        assert(dialog, "the dialog is on the system canvas")
        EventSystem.Click(dialog:Find("Panel/BtnConfire"))
        coroutine.yield()
        print("ran: " .. table.concat(ran, ","))
        print("dialog after: " .. tostring(ui.UI_RootUp:Find("MessageDialog")))
    )");
    const Outcome r = Velora(Lua({script}));
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("ran: confirm\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("dialog after: nil\n"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace velora

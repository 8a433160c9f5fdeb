// What start-up leaves for later still works through the executable: the pb module and libcrypto
// opened on first use (and a pb module that cannot be opened failing that require only), and the
// Lua bindings registered when a script first reaches them.
#include <gtest/gtest.h>

#include "E2eSupport.h"

namespace velora::e2e {
namespace {

TEST(Startup, WhatIsLoadedOnFirstUseBehavesAsWhenLoadedUpFront) {
    TempDir dir;
    WriteText(dir.path / "abc.txt", "abc");
    const std::string missing = (dir.path / "missing" / "pb.so").string();
    const struct {
        const char* what;
        std::string script;
        std::vector<std::string> env;
        std::string expected;
    } cases[] = {
        {"pb", "local pb = require 'pb'; print('pb', type(pb.encode), require('pb') == pb)", {}, "pb\tfunction\ttrue"},
        {"pb module missing",
         "local ok, err = pcall(require, 'pb'); print('pb', ok, err); print('after', type(GameManager))",
         {"VELORA_PB_MODULE=" + missing},
         "pb\tfalse\tcannot load the pb module '" + missing + "': "},
        {"digest", "print('md5', Util.md5file(arg[1]))", {}, "md5\t900150983cd24fb0d6963f7d28e17f72"},
        {"bindings through pairs(_G)",
         "local seen = 0; for k in pairs(_G) do if k == 'GameManager' or k == 'Util' then seen = seen + 1 end end; "
         "print('seen', seen, GameManager.Instance ~= nil)",
         {}, "seen\t2\ttrue"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path script = dir.path / "script.lua";
        WriteText(script, c.script);
        auto host = Velora({"lua", "--app", VELORA_APP_PACKAGE, "--data", dir / "data", script.string(), dir / "abc.txt"},
                           c.env);
        EXPECT_EQ(RunToEnd(*host), 0) << host->Stderr();
        EXPECT_NE(host->Stdout().find(c.expected), std::string::npos) << host->Stdout() << host->Stderr();
    }
}

// A host moved elsewhere takes the pb module that lies beside it: here one that cannot be opened, so
// the require names the file it tried.
TEST(Startup, APbModuleBesideTheExecutableIsTheOneOpened) {
    TempDir dir;
    const fs::path exe = dir.path / "velora";
    std::error_code ec;
    fs::create_hard_link(VELORA_EXE, exe, ec);
    if (ec) fs::copy_file(VELORA_EXE, exe);
    WriteText(dir.path / "pb.so", "not a module");
    const fs::path script = dir.path / "script.lua";
    WriteText(script, "local ok, err = pcall(require, 'pb'); print('pb', ok, err)");
    test::ChildProcess host(exe.string(), {"lua", "--app", VELORA_APP_PACKAGE, "--data", dir / "data", script.string()},
                            test::ChildProcess::Options{.env = {"VELORA_PB_MODULE="}});
    EXPECT_EQ(host.Finish(60s), 0) << host.Stderr();
    EXPECT_NE(host.Stdout().find("pb\tfalse\tcannot load the pb module '" + (dir.path / "pb.so").string() + "'"),
              std::string::npos)
        << host.Stdout() << host.Stderr();
}

}  // namespace
}  // namespace velora::e2e

// The server's --listen: the forms an operator writes, and what is refused with which sentence.
#include <gtest/gtest.h>

#include "net/server/server.h"

namespace {

// Feeds ParseListen one text per row and checks either the address and port it puts in the options
// or the sentence it leaves in error. A row with a null address expects a refusal.
TEST(ServerListen, AddressesAndPorts) {
    struct Case {
        const char* text;
        const char* address;  // nullptr: refused
        int port;             // refused: what the sentence begins with
        const char* error;
    };
    const Case cases[] = {
        {"127.0.0.1:9000", "127.0.0.1", 9000, ""},
        {":9000", "0.0.0.0", 9000, ""},
        {"127.0.0.1", "127.0.0.1", 8787, ""},
        {"0.0.0.0:0", "0.0.0.0", 0, ""},
        {"[::1]:65535", "::1", 65535, ""},
        {"[::1]", "::1", 8787, ""},
        {"", "0.0.0.0", 8787, ""},
        {"example.org:80", nullptr, 0, "--listen takes a numeric address"},
        {"[::1", nullptr, 0, "--listen takes ADDR:PORT"},
        {"[::1]9000", nullptr, 0, "--listen takes ADDR:PORT"},
        {"127.0.0.1:", nullptr, 0, "--listen takes a port"},
        {":65536", nullptr, 0, "--listen takes a port"},
        {":-1", nullptr, 0, "--listen takes a port"},
        {":+80", nullptr, 0, "--listen takes a port"},
        {":80x", nullptr, 0, "--listen takes a port"},
        {"[::1]:", nullptr, 0, "--listen takes a port"},
    };
    for (const Case& c : cases) {
        // Fresh options for each row, so that a value parsed earlier cannot pass for this row's
        // result.
        net::server::ServerOptions options;
        std::string error;
        const bool ok = net::server::ParseListen(c.text, options, error);
        EXPECT_EQ(ok, c.address != nullptr) << c.text << ": " << error;
        if (c.address != nullptr) {
            EXPECT_EQ(options.address, c.address) << c.text;
            EXPECT_EQ(options.port, c.port) << c.text;
        } else {
            EXPECT_TRUE(error.starts_with(c.error)) << c.text << ": " << error;
        }
    }
}

}  // namespace

// The fake identity service as a process of its own, for the end-to-end tests: prints
// "Fake identity service on http://127.0.0.1:PORT" and serves until its standard input closes.
#include <cstdio>
#include <iostream>
#include <string>

#include "fakes/fake_identity.hpp"
#include "services/identity.hpp"

int main() {
    tavio::test::FakeIdentity identity(tavio::services::identity::settings().client_id);
    std::cout << "Fake identity service on " << identity.url() << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
}

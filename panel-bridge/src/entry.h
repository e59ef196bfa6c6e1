// panel-bridge SURFACE | panel-bridge --check
#pragma once

namespace panel_bridge {

// The whole program; its exit status (see main.cpp).
int main(int argc, char** argv);

}  // namespace panel_bridge

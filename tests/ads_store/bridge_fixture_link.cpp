// The bridge tests' fixture, built into this binary too: the ad manager asks the live bridge.
#include "bridge/bridge_fixture.cpp"  // NOLINT(bugprone-suspicious-include)

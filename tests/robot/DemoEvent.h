// The event that ends the demo progress dialog's last step; the robot's "signal" verb sets it.
#pragma once

constexpr const char* DemoStepEvent = "YBDialogDemoStep";

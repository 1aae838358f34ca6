// The rows that show what the engine's configuration holds: the boot-policy
// and key values beside the fuse rows, the NFC controller's GPIO pads and the
// display ports, all read from NVAR variables. Each fills a value text of
// kValueBufferSize bytes; a variable that cannot be read shows "Not set" and
// is no error (the reader has printed its own messages).
#pragma once

[[nodiscard]] int GetOemKeyHashWarden(char* value);
[[nodiscard]] int GetForceAcmWarden(char* value);
[[nodiscard]] int GetProtectBiosWarden(char* value);
[[nodiscard]] int GetMeasuredBootWarden(char* value);
[[nodiscard]] int GetVerifiedBootWarden(char* value);
[[nodiscard]] int GetCpuDebuggingWarden(char* value);
[[nodiscard]] int GetBspInitWarden(char* value);
[[nodiscard]] int GetKeyManifestIdWarden(char* value);
[[nodiscard]] int GetEnforcementPolicyWarden(char* value);
[[nodiscard]] int GetLockboxWarden(char* value);
[[nodiscard]] int GetLockboxOverrideWarden(char* value);
[[nodiscard]] int GetZarkelKeyWarden(char* value);
[[nodiscard]] int GetNfcResetPin(char* value);
[[nodiscard]] int GetNfcIrqPin(char* value);
[[nodiscard]] int GetNfcDfuPin(char* value);

// The display-port rows: the parent row (a line feed) and the first port
// named in each port configuration, "A" to "E" or "None".
[[nodiscard]] int GetHdcpPorts(char* value);
[[nodiscard]] int GetLspconPorts(char* value);
[[nodiscard]] int Get5kPorts(char* value);

// The rows that show what the engine's configuration holds: the boot-policy
// and key values beside the fuse rows, the NFC controller's GPIO pads and the
// display ports, all read from NVAR variables. Each fills a value text of
// kValueBufferSize bytes; a variable that cannot be read shows "Not set" and
// is no error (the reader has printed its own messages).
#pragma once

int GetOemKeyHashWarden(char* value);
int GetForceAcmWarden(char* value);
int GetProtectBiosWarden(char* value);
int GetMeasuredBootWarden(char* value);
int GetVerifiedBootWarden(char* value);
int GetCpuDebuggingWarden(char* value);
int GetBspInitWarden(char* value);
int GetKeyManifestIdWarden(char* value);
int GetEnforcementPolicyWarden(char* value);
int GetLockboxWarden(char* value);
int GetLockboxOverrideWarden(char* value);
int GetZarkelKeyWarden(char* value);
int GetNfcResetPin(char* value);
int GetNfcIrqPin(char* value);
int GetNfcDfuPin(char* value);

// The display-port rows: the parent row (a line feed) and the first port
// named in each port configuration, "A" to "E" or "None".
int GetHdcpPorts(char* value);
int GetLspconPorts(char* value);
int Get5kPorts(char* value);

// The fuse rows: values the engine reports from its fuse files. Each getter
// fills a value text of kValueBufferSize bytes; a fuse that cannot be read
// shows "Not set" and is no error.
#pragma once

[[nodiscard]] int GetAcmSvnFpf(char* value);
[[nodiscard]] int GetKmSvnFpf(char* value);
[[nodiscard]] int GetBsmmSvnFpf(char* value);
[[nodiscard]] int GetOemKeyHashFpf(char* value);
[[nodiscard]] int GetForceAcmFpf(char* value);
[[nodiscard]] int GetProtectBiosFpf(char* value);
[[nodiscard]] int GetMeasuredBootFpf(char* value);
[[nodiscard]] int GetVerifiedBootFpf(char* value);
[[nodiscard]] int GetCpuDebuggingFpf(char* value);
[[nodiscard]] int GetBspInitFpf(char* value);
[[nodiscard]] int GetKeyManifestIdFpf(char* value);
[[nodiscard]] int GetEnforcementPolicyFpf(char* value);
[[nodiscard]] int GetLockboxFpf(char* value);
[[nodiscard]] int GetLockboxOverrideFpf(char* value);
[[nodiscard]] int GetLockboxLockoutCounter(char* value);
[[nodiscard]] int GetEkRevokeState(char* value);
[[nodiscard]] int GetRtcClearDetectionFpf(char* value);
[[nodiscard]] int GetZarkelKeyFpf(char* value);

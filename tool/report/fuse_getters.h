// The fuse rows: values the engine reports from its fuse files. Each getter
// fills a value text of kValueBufferSize bytes; a fuse that cannot be read
// shows "Not set" and is no error.
#pragma once

int GetAcmSvnFpf(char* value);
int GetKmSvnFpf(char* value);
int GetBsmmSvnFpf(char* value);
int GetOemKeyHashFpf(char* value);
int GetForceAcmFpf(char* value);
int GetProtectBiosFpf(char* value);
int GetMeasuredBootFpf(char* value);
int GetVerifiedBootFpf(char* value);
int GetCpuDebuggingFpf(char* value);
int GetBspInitFpf(char* value);
int GetKeyManifestIdFpf(char* value);
int GetEnforcementPolicyFpf(char* value);
int GetLockboxFpf(char* value);
int GetLockboxOverrideFpf(char* value);
int GetLockboxLockoutCounter(char* value);
int GetEkRevokeState(char* value);
int GetRtcClearDetectionFpf(char* value);
int GetZarkelKeyFpf(char* value);

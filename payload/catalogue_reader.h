#pragma once
// Reads the catalogue trailer of the running setup program into InstallState.Catalogue and
// InstallState.DecodedSize. Every failed file operation raises the fatal EInOutError.
void ReadPayloadCatalogue();

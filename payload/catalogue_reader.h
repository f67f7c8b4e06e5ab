#pragma once
// Reads the catalogue trailer of the running setup program into InstallState.Catalogue and
// InstallState.DecodedSize: from the file's end, or in a signed program from just before its certificate table.
// Returns false, having read nothing, when a certificate table ends the file but no trailer of this program
// ends before it (a damaged setup program). Every failed file operation raises the fatal EInOutError.
bool ReadPayloadCatalogue();

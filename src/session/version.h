// The bootstrapper version: printed by the banners and compared with a document's schema.
#pragma once

constexpr const wchar_t* kBootstrapperVersion = L"2.0.3704.0";

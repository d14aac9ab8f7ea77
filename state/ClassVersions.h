#pragma once

// The class versions of the render-state records: the number the JSON writer puts into
// "cereal_class_version" of the first object of each type in a document. Every versioned type is
// registered when the program starts, those of version 0 included, so that writing a document
// only looks versions up and never changes the table. The plug-in state, which carries a State
// to and from the host, registers its own version beside its class (fxplug/effects/PluginState.h).
#include "damage/FilmDamage.h"
#include "state/CLutFile.h"
#include "state/JsonArchive.h"
#include "state/ProfileList.h"
#include "state/State.h"
#include "state/StateRecords.h"

CEREAL_CLASS_VERSION(morvalen::State, 6)
CEREAL_CLASS_VERSION(morvalen::states::Input, 8)
CEREAL_CLASS_VERSION(morvalen::states::Camera, 2)
CEREAL_CLASS_VERSION(morvalen::states::Camera::Exposure, 0)
CEREAL_CLASS_VERSION(morvalen::states::WhiteBalance, 1)
CEREAL_CLASS_VERSION(morvalen::states::CAReduction, 1)
CEREAL_CLASS_VERSION(morvalen::states::Developer, 2)
CEREAL_CLASS_VERSION(morvalen::states::FilmProfile, 3)
CEREAL_CLASS_VERSION(morvalen::states::FilmCompression, 1)
CEREAL_CLASS_VERSION(morvalen::states::Expand, 2)
CEREAL_CLASS_VERSION(morvalen::states::Cut, 1)
CEREAL_CLASS_VERSION(morvalen::states::Print, 5)
CEREAL_CLASS_VERSION(morvalen::states::ColorHead, 2)
CEREAL_CLASS_VERSION(morvalen::states::ColorHead::Blending, 0)
CEREAL_CLASS_VERSION(morvalen::states::SplitToning, 2)
CEREAL_CLASS_VERSION(morvalen::states::Grain, 5)
CEREAL_CLASS_VERSION(morvalen::states::Halation, 3)
CEREAL_CLASS_VERSION(morvalen::states::Bloom, 2)
CEREAL_CLASS_VERSION(morvalen::states::Vignette, 2)
CEREAL_CLASS_VERSION(morvalen::states::FilmUndula, 2)
CEREAL_CLASS_VERSION(morvalen::states::TimeCurve, 0)
CEREAL_CLASS_VERSION(morvalen::states::GateWeave, 2)
CEREAL_CLASS_VERSION(morvalen::states::Output, 4)
CEREAL_CLASS_VERSION(morvalen::states::FalseColors, 3)
CEREAL_CLASS_VERSION(morvalen::states::ClippingColors, 1)
CEREAL_CLASS_VERSION(morvalen::states::Export, 3)
CEREAL_CLASS_VERSION(morvalen::states::FilmDamage, 1)
CEREAL_CLASS_VERSION(morvalen::states::FilmDamage::DamageType, 0)
CEREAL_CLASS_VERSION(morvalen::states::FilmUndulaProfileItem, 1)
CEREAL_CLASS_VERSION(morvalen::states::FilmUndulaProfileList, 1)
CEREAL_CLASS_VERSION(morvalen::states::GateWeaveProfileItem, 1)
CEREAL_CLASS_VERSION(morvalen::states::GateWeaveProfileList, 1)

// Registered, but written without a version: their serializers take none.
CEREAL_CLASS_VERSION(morvalen::states::CLutFile, 3)
CEREAL_CLASS_VERSION(morvalen::states::Position, 1)

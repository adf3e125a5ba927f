/*
 * Sets up the learning log category, showing warnings and worse by default.
 */
#include "learning/LearningLogging.h"

Q_LOGGING_CATEGORY(lcLearning, "corvane.learning", QtWarningMsg)

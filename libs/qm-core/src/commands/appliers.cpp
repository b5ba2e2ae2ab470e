// Being reworked.

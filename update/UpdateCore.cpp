// The version list and downloads grow here.

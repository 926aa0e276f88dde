# Backup programs and full-disk encryption other than BitLocker, known by their own service or driver
# names. CIM is asked for those names alone and answers names only: never a path or a description.
# Installed is not encrypted: an encryption product found is for clinic IT to confirm on every volume.

function Get-CheckBackupProducts {
    # Only service names known to be the product's own; a product whose name is uncertain is left out.
    return [ordered]@{
        'VeeamBackupSvc' = 'Veeam'
        'VeeamEndpointBackupSvc' = 'Veeam'
        'VeeamTransportSvc' = 'Veeam'
        'AcrSch2Svc' = 'Acronis'
        'BackupExecRPCService' = 'Veritas Backup Exec'
        'BackupExecJobEngine' = 'Veritas Backup Exec'
        'BackupExecVSSProvider' = 'Veritas Backup Exec'
        'MacriumService' = 'Macrium Reflect'
        'CarboniteService' = 'Carbonite'
        'ShadowProtectSvc' = 'StorageCraft ShadowProtect'
        'CASAD2DWebSvc' = 'Arcserve'
    }
}

function Get-CheckEncryptionProducts {
    return [ordered]@{
        'veracrypt' = 'VeraCrypt'
        'truecrypt' = 'TrueCrypt'
        'dcrypt' = 'DiskCryptor'
    }
}

function Find-CheckInstalled {
    # The products of Known whose service or driver is installed, in Known's order, each once.
    param(
        [Parameter(Mandatory = $true)][string]$Class,
        [Parameter(Mandatory = $true)]$Known
    )
    # The names are the check's own list: none holds a quote that would need escaping.
    $conditions = @(foreach ($name in $Known.Keys) { "Name = '" + $name + "'" })
    $answer = @(Get-CheckCimInstances -ClassName $Class -Filter ($conditions -join ' OR ') -Property @('Name'))
    $installed = @(foreach ($instance in $answer) { [string](Get-CheckValue $instance 'Name') })
    $products = [System.Collections.Generic.List[string]]::new()
    foreach ($name in $Known.Keys) {
        $product = [string]$Known[$name]
        # Service and driver names ignore case, as Windows does.
        if ($installed -icontains $name -and -not $products.Contains($product)) { $products.Add($product) }
    }
    return , $products.ToArray()
}

function Read-CheckBackupSoftware {
    return [pscustomobject][ordered]@{
        state = 'read'
        products = Find-CheckInstalled -Class 'Win32_Service' -Known (Get-CheckBackupProducts)
    }
}

function Read-CheckEncryption {
    return [pscustomobject][ordered]@{
        state = 'read'
        products = Find-CheckInstalled -Class 'Win32_SystemDriver' -Known (Get-CheckEncryptionProducts)
    }
}

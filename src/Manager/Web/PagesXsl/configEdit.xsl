<?xml version="1.0" encoding="UTF-8"?>
<!-- The form of the manager's settings. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
<xsl:include href="header.xsl"/>
<xsl:include href="menu.xsl"/>
<xsl:output method="html" encoding="ISO-8859-1" indent="no"/>

<xsl:template match="/">
<html>
<head>
<title>Orvo MultiSite</title>
<link rel="stylesheet" href="style.css" type="text/css"/>
</head>
<body>
<xsl:call-template name="header"/>
<div class="main">
<xsl:call-template name="menu"/>
<div class="content">
<h1>Alterar configuração</h1>
<xsl:if test="Config/Errors = 201"><p class="error" id="Errors"><xsl:choose><xsl:when test="Config/ErrorText"><xsl:value-of select="Config/ErrorText"/></xsl:when><xsl:otherwise>Configuração recusada: as portas são números, a porta XML-RPC não pode ser 0 e as duas portas devem ser diferentes.</xsl:otherwise></xsl:choose></p></xsl:if>
<form method="post" action="configEdit.xml">
<table class="form">
<tr><td>Porta do console web</td><td><input type="text" name="WebPort" id="WebPort" value="{Config/WebPort}" maxlength="5"/></td></tr>
<tr><td>Porta XML-RPC</td><td><input type="text" name="RpcPort" id="RpcPort" value="{Config/RpcPort}" maxlength="5"/></td></tr>
<tr><td>Início automático dos sites</td><td><input type="checkbox" name="AutoStart" id="AutoStart" value="1"><xsl:if test="Config/AutoStart = 'TRUE'"><xsl:attribute name="checked">checked</xsl:attribute></xsl:if></input></td></tr>
</table>
<p>As portas novas valem a partir do próximo início do gerenciador.</p>
<input type="submit" class="button" name="btn_save" id="btn_save" value="Gravar"/>
</form>
</div>
</div>
</body>
</html>
</xsl:template>

</xsl:stylesheet>
